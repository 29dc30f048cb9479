#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Bits per byte of each sample file at levels 3, 5 and 8 (level 3 runs
# without the general models), next to xz -9e.
# Usage: bench/general_ratio.sh [path/to/vorlix]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$here/build/vorlix}")
tmp=$(mktemp -d -t vorlix-general.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
source "$here/tests/general_models_corpus.sh"
make_general_corpus "$tmp/in" "$here"
make_large_sample "$tmp/in/large.bin" 4000000
corpus_files+=("$tmp/in/large.bin")

bpb() { awk -v c="$1" -v n="$2" 'BEGIN { printf "%.3f", 8 * c / n }'; }

printf "%-14s %9s %7s %7s %7s %7s   (bits per byte; seconds at level 5)\n" file bytes "-3" "-5" "-8" "xz-9e"
for f in "${corpus_files[@]}"; do
    name=$(basename "$f")
    size=$(stat -c %s "$f")
    row=$(printf "%-14s %9d" "$name" "$size")
    for level in 3 5 8; do
        start=$(date +%s.%N)
        (cd "$tmp/in" && "$bin" -"$level" "$tmp/a" "$name" </dev/null >/dev/null)
        end=$(date +%s.%N)
        [ "$level" = 5 ] && secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
        row+=$(printf " %7s" "$(bpb "$(stat -c %s "$tmp/a.vorlix")" "$size")")
        rm -f "$tmp/a.vorlix"
    done
    row+=$(printf " %7s" "$(bpb "$(xz -9e -c "$f" | wc -c)" "$size")")
    echo "$row   ${secs}s"
done
