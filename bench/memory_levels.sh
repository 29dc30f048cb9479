#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# The memory peak that the closing line of a run reports, per level, on three
# samples: English text (bench/speed_corpus.sh), x86 code (the start of
# /usr/bin/bash), and that code followed by a JPEG, a BMP and a TIFF image
# from the test fixtures, which creates every model there is. Each sample is
# archived alone by a fresh process. Prints the bytes and MB (10^6 bytes, to
# the nearest). The text and the mixed figures are the ones in
# src/driver/level_memory.h, which the usage text, the README and the manual
# page state.
# Usage: bench/memory_levels.sh VORLIX_BINARY [SAMPLE_BYTES] [LEVELS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "$1")
sample=${2:-262144}
levels=${3:-"0 1 2 3 4 5 6 7 8 9"}
images="$here/../tests/fixtures/images"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bash "$here/speed_corpus.sh" "$tmp" "$sample"
head -c "$sample" /usr/bin/bash >"$tmp/code"
cat "$tmp/code" "$images/garden_640x400_q90.jpg" "$images/ladybird_127x95.bmp" "$images/garden_112x70.tif" \
    >"$tmp/mixed"

peak() {  # level file
    (cd "$tmp" && "$bin" -"$1" "$tmp/pack" "$2" </dev/null >"$tmp/log")
    rm -f "$tmp/pack.vorlix"
    grep -o 'used [0-9]* bytes' "$tmp/log" | awk '{print $2}'
}
mb() { awk -v b="$1" 'BEGIN { printf "%.0f", b / 1e6 }'; }

printf '%-5s %12s %12s %12s %8s %8s %8s\n' level text code mixed text_MB code_MB mixed_MB
for level in $levels; do
    t=$(peak "$level" text)
    c=$(peak "$level" code)
    m=$(peak "$level" mixed)
    printf '%-5s %12s %12s %12s %8s %8s %8s\n' "$level" "$t" "$c" "$m" "$(mb "$t")" "$(mb "$c")" "$(mb "$m")"
done
