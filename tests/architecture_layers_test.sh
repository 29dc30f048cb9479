#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# The folders depend on each other one way (docs/architecture.md): every
# include of a project header names the folder itself or one below it, and
# nothing in lib/ includes a header of the program.
# Usage: architecture_layers_test.sh VORLIX_BINARY SOURCE_DIR
set -euo pipefail
root=$2
layers=(base kernels primitives models coder transform archive api driver)
failed=0
for ((i = 0; i < ${#layers[@]}; ++i)); do
    folder=${layers[i]}
    dir=$root/lib/$folder
    [ "$folder" = driver ] && dir=$root/programs/driver
    [ -d "$dir" ] || continue
    allowed=$(IFS='|'; echo "${layers[*]:0:i+1}")
    while IFS= read -r line; do
        echo "upward include: $line"
        failed=1
    done < <(grep -Hn '#include "[a-z_]*/' "$dir"/* | grep -Ev "#include \"($allowed)/" || true)
done
[ "$failed" = 0 ] && echo "every include goes down the layers"
exit $failed
