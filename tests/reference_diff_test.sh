#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Codes real files with vorlix and with the independent reference coder and
# requires byte-identical archives (and identical image/JPEG notes) at every
# level tried. VORLIX_DIFF_LEVELS and VORLIX_DIFF_FILES override the defaults.
set -euo pipefail
bin=$(realpath "$1")
src=$2
build=$(cd "$(dirname "$bin")" && pwd)
ref="$build/vorlix_reference"
[ -x "$ref" ] || { echo "no reference coder at $ref"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

levels=${VORLIX_DIFF_LEVELS:-"1 3 4 5 8"}
if [ -n "${VORLIX_DIFF_FILES:-}" ]; then
    read -r -a files <<<"$VORLIX_DIFF_FILES"
else
    files=()
    for f in /usr/share/common-licenses/GPL-3 /usr/include/stdio.h /usr/bin/ls \
             "$src"/tests/fixtures/images/*.{jpg,bmp,tif} "$src"/tests/fixtures/golden/*; do
        [ -f "$f" ] && files+=("$f")
    done
    # A small mixed tar: text, code and an executable together.
    mkdir -p "$tmp/src/mix"
    cp /usr/share/common-licenses/Apache-2.0 /usr/include/string.h /usr/bin/true "$tmp/src/mix/"
    tar -C "$tmp/src" -cf "$tmp/src/mixed.tar" mix
    files+=("$tmp/src/mixed.tar")
fi

notes() { grep -oE '(BMP -?[0-9]+x-?[0-9]+|TIFF [0-9]+x[0-9]+x[0-9]+|JPEG [0-9]+x[0-9]+) ' "$1" || true; }

failed=0
for f in "${files[@]}"; do
    name=$(basename "$f")
    cp "$f" "$tmp/$name"
    (cd "$tmp" && "$bin" -0 "stored" "$name" </dev/null >/dev/null)
    for level in $levels; do
        (cd "$tmp" && "$bin" -"$level" "coded" "$name" </dev/null >"$tmp/vorlix.log")
        "$ref" "$tmp/stored.vorlix" "$level" "$tmp/ref.vorlix" >"$tmp/ref.log"
        if ! cmp -s "$tmp/coded.vorlix" "$tmp/ref.vorlix"; then
            echo "DIFFER: $name at level $level: $(cmp "$tmp/coded.vorlix" "$tmp/ref.vorlix" 2>&1 | head -1)"
            failed=1
        elif [ "$(notes "$tmp/vorlix.log")" != "$(notes "$tmp/ref.log")" ]; then
            echo "NOTES DIFFER: $name at level $level"
            failed=1
        else
            echo "same: $name level $level ($(stat -c %s "$f") -> $(stat -c %s "$tmp/coded.vorlix"))"
        fi
        rm -f "$tmp/coded.vorlix" "$tmp/ref.vorlix"
    done
    rm -f "$tmp/stored.vorlix" "$tmp/$name"
done
exit $failed
