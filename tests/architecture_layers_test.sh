#!/usr/bin/env bash
# The folders of src/ depend on each other one way (docs/architecture.md):
# every include of a project header names the folder itself or one below it,
# and no model, primitive or coder keeps an object in a static variable.
# Usage: architecture_layers_test.sh VORLIX_BINARY SOURCE_DIR
set -euo pipefail
src=$2/src
layers=(base kernels primitives models coder transform driver)
failed=0
for ((i = 0; i < ${#layers[@]}; ++i)); do
    folder=${layers[i]}
    allowed=$(IFS='|'; echo "${layers[*]:0:i+1}")
    while IFS= read -r line; do
        echo "upward include: $line"
        failed=1
    done < <(grep -Hn '#include "[a-z_]*/' "$src/$folder"/* | grep -Ev "#include \"($allowed)/" || true)
done
while IFS= read -r line; do
    echo "static object: $line"
    failed=1
done < <(grep -HnE '^\s*static [A-Z][A-Za-z0-9_:<>]* [a-z_0-9]+\s*[({;=]' "$src"/{models,primitives,coder,kernels}/* || true)
[ "$failed" = 0 ] && echo "every include goes down the layers; no static model objects"
exit $failed
