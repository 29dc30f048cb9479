#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Bits per byte of vorlix at levels 1 to 3 against xz -9e and bzip2 -9 on the
# same files, with the reported memory peak and the resident peak of each run.
# Usage: bench/level_ratio.sh VORLIX_BINARY [FILE...]
# (default: the GPL-3 text from /usr/share/common-licenses)
set -euo pipefail
bin=$(realpath "$1")
shift
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(/usr/share/common-licenses/GPL-3)
levels=${VORLIX_LEVELS:-"1 2 3"}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

bpb() { awk -v c="$1" -v n="$2" 'BEGIN { printf "%.3f", 8 * c / n }'; }

printf '%-24s %-10s %10s %10s %7s %14s %14s %8s\n' file coder input output bpb reported_peak resident_peak seconds
for f in "${files[@]}"; do
    name=$(basename "$f")
    n=$(stat -c %s "$f")
    cp "$f" "$tmp/$name"
    for level in $levels; do
        (cd "$tmp" && /usr/bin/time -v -o "$tmp/time" "$bin" -"$level" "$tmp/a" "$name" </dev/null >"$tmp/log")
        out=$(stat -c %s "$tmp/a.vorlix")
        reported=$(grep -o 'used [0-9]* bytes' "$tmp/log" | awk '{print $2}')
        resident=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2 * 1024}' "$tmp/time")
        secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$tmp/time")
        # The archive must extract to the same bytes.
        rm -rf "$tmp/x" && mkdir "$tmp/x"
        "$bin" -d "$tmp/a.vorlix" "$tmp/x" </dev/null >"$tmp/xlog"
        if ! cmp -s "$f" "$tmp/x/$name"; then
            echo "round trip failed: $name level $level" >&2
            tail -c 300 "$tmp/log" "$tmp/xlog" >&2
            exit 1
        fi
        printf '%-24s %-10s %10d %10d %7s %14s %14s %8s\n' "$name" "vorlix -$level" "$n" "$out" "$(bpb "$out" "$n")" \
            "$reported" "$resident" "$secs"
        rm -f "$tmp/a.vorlix"
    done
    xzn=$(xz -9e -c "$f" | wc -c)
    bzn=$(bzip2 -9 -c "$f" | wc -c)
    printf '%-24s %-10s %10d %10d %7s\n' "$name" "xz -9e" "$n" "$xzn" "$(bpb "$xzn" "$n")"
    printf '%-24s %-10s %10d %10d %7s\n' "$name" "bzip2 -9" "$n" "$bzn" "$(bpb "$bzn" "$n")"
    rm -f "$tmp/$name"
done
