#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Instructions per input byte, counted by callgrind, at levels 1, 5 and 8 on
# the text and x86 samples of speed_corpus.sh. Each figure is the difference
# between a run on 2N bytes and a run on the first N bytes, divided by N, so
# that start-up and table construction drop out.
# Usage: bench/instructions.sh [-n N] [-l "LEVELS"] [-x] LABEL=BINARY [LABEL=BINARY...]
#   -n N  sample bytes (default 32768); -x also count extraction.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
n=32768
levels="1 5 8"
extract=0
while getopts "n:l:x" opt; do
    case $opt in
        n) n=$OPTARG ;;
        l) levels=$OPTARG ;;
        x) extract=1 ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-n N] [-l LEVELS] [-x] LABEL=BINARY..." >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bash "$here/speed_corpus.sh" "$tmp/in" $((2 * n))

# Instructions of one run: "count BINARY ARGS..." in directory $tmp/run.
count() {
    (cd "$tmp/run" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" </dev/null \
        >/dev/null 2>"$tmp/cg.log")
    awk '/Collected :/ { print $NF }' "$tmp/cg.log"
}

printf '%-14s %-5s %5s %16s %16s\n' program file level compress_Ir/byte extract_Ir/byte
for sample in text x86; do
    for level in $levels; do
        for entry in "$@"; do
            label=${entry%%=*}
            bin=$(realpath "${entry#*=}")
            declare -A ir=()
            for part in half full; do
                rm -rf "$tmp/run" && mkdir -p "$tmp/run/out"
                if [ $part = half ]; then head -c "$n" "$tmp/in/$sample" >"$tmp/run/s"; else cp "$tmp/in/$sample" "$tmp/run/s"; fi
                ir[c$part]=$(count "$bin" -"$level" a s)
                if [ $extract = 1 ]; then ir[d$part]=$(count "$bin" -d a.vorlix out); fi
            done
            c=$(awk -v a="${ir[chalf]}" -v b="${ir[cfull]}" -v n="$n" 'BEGIN { printf "%.0f", (b - a) / n }')
            d=-
            [ $extract = 1 ] && d=$(awk -v a="${ir[dhalf]}" -v b="${ir[dfull]}" -v n="$n" 'BEGIN { printf "%.0f", (b - a) / n }')
            printf '%-14s %-5s %5s %16s %16s\n' "$label" "$sample" "-$level" "$c" "$d"
            unset ir
        done
    done
done
