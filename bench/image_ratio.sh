#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Bits per byte of vorlix on images, next to xz -9e: each file is compressed
# alone. Usage: image_ratio.sh [vorlix binary] [level] [files...]; by default
# the build/vorlix of this tree, level 5 and the image fixtures.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$here/build/vorlix}")
level=${2:-5}
shift $(($# > 2 ? 2 : $#))
if [ $# -gt 0 ]; then
    files=("$@")
else
    files=("$here"/tests/fixtures/images/*.jpg "$here"/tests/fixtures/images/*.bmp "$here"/tests/fixtures/images/*.tif)
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vorlix-ratio.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

printf '%-32s %10s %10s %7s %10s %7s %8s\n' file bytes vorlix bpb "xz -9e" bpb seconds
for f in "${files[@]}"; do
    name=$(basename "$f")
    cp "$f" "$tmp/$name"
    start=$(date +%s.%N)
    (cd "$tmp" && "$bin" -"$level" packed "$name" </dev/null >/dev/null)
    end=$(date +%s.%N)
    size=$(stat -c %s "$f")
    packed=$(stat -c %s "$tmp/packed.vorlix")
    xz_size=$(xz -9e -c "$f" | wc -c)
    awk -v n="$name" -v s="$size" -v p="$packed" -v x="$xz_size" -v a="$start" -v b="$end" \
        'BEGIN { printf "%-32s %10d %10d %7.3f %10d %7.3f %8.2f\n", n, s, p, 8 * p / s, x, 8 * x / s, b - a }'
    rm -f "$tmp/packed.vorlix" "$tmp/$name"
done
echo "(vorlix sizes include the archive header line of the file)"
