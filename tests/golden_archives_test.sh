#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# The archive bytes are the format: the SHA-256 of the archives of a few
# fixed real inputs must never change by accident. Run with
# VORLIX_GOLDEN_UPDATE=1 to print the current digests (only when a fix of
# the modelling requires new ones; say so in the commit).
set -euo pipefail
bin=$(realpath "$1")
src=$2
dir="$src/tests/fixtures/golden"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

inputs=(license.txt true.elf ../images/ladybird_127x95.bmp ../images/garden_640x400_q90.jpg)
current() {
    for input in "${inputs[@]}"; do
        name=$(basename "$input")
        cp "$dir/$input" "$tmp/$name"
        for level in 0 1 3 5; do
            (cd "$tmp" && "$bin" -"$level" archive "$name" </dev/null >/dev/null)
            echo "$(sha256sum <"$tmp/archive.vorlix" | cut -d' ' -f1)  $name -$level"
            rm -f "$tmp/archive.vorlix"
        done
        rm -f "$tmp/$name"
    done
}

if [ -n "${VORLIX_GOLDEN_UPDATE:-}" ]; then
    current
    exit 0
fi
current >"$tmp/now"
if ! diff -u "$dir/SHA256SUMS" "$tmp/now"; then
    echo "archive bytes changed for the inputs above"
    exit 1
fi
echo "all $(wc -l <"$dir/SHA256SUMS") golden archives unchanged"
