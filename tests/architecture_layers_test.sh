#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# The folders depend on each other one way (docs/architecture.md): every
# include of a project header names the folder itself or one below it, and
# nothing in lib/ includes a header of the program; the program is a client of
# the library's public header alone.
# Usage: architecture_layers_test.sh VORLIX_BINARY SOURCE_DIR
set -euo pipefail
root=$2
layers=(base kernels primitives models coder transform archive api)
failed=0
for ((i = 0; i < ${#layers[@]}; ++i)); do
    folder=${layers[i]}
    dir=$root/lib/$folder
    [ -d "$dir" ] || continue
    allowed=$(IFS='|'; echo "${layers[*]:0:i+1}")
    while IFS= read -r line; do
        echo "upward include: $line"
        failed=1
    done < <(grep -Hn '#include "[a-z_]*/' "$dir"/* | grep -Ev "#include \"($allowed)/" || true)
done
# The program: its own headers and vorlix.h, nothing else of the library.
while IFS= read -r line; do
    echo "the program reaches inside the library: $line"
    failed=1
done < <(grep -Hn '#include "' "$root"/programs/driver/* | grep -Ev '#include "(driver/[a-z_0-9]+\.h|vorlix\.h)"' || true)
[ "$failed" = 0 ] && echo "every include goes down the layers; the program includes only vorlix.h of the library"
exit $failed
