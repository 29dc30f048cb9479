#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Compress and extract speed (KB/s of input, 1 KB = 1024 bytes) at levels 1,
# 5 and 8 on the text and x86 samples of speed_corpus.sh, for one or more
# vorlix programs run one after another on the same samples. Every archive is
# extracted again and compared with its input, and the archives of all
# programs must be identical byte for byte.
# Usage: bench/speed.sh [-s SIZE] [-l "LEVELS"] [-r REPEATS] [-f "text x86"] [-c] LABEL=BINARY [LABEL=BINARY...]
# With -r, each figure is the fastest of REPEATS runs, the programs taking turns.
# Speeds come from the wall-clock time of each run (/usr/bin/time), or with
# -c from its CPU time (user + system), which a busy machine disturbs less;
# the machine should be otherwise idle.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
size=2097152
levels="1 5 8"
repeats=1
samples="text x86"
clock=%e
while getopts "s:l:r:f:c" opt; do
    case $opt in
        s) size=$OPTARG ;;
        l) levels=$OPTARG ;;
        r) repeats=$OPTARG ;;
        f) samples=$OPTARG ;;
        c) clock=%U+%S ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-s SIZE] [-l LEVELS] [-r REPEATS] [-f SAMPLES] [-c] LABEL=BINARY..." >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bash "$here/speed_corpus.sh" "$tmp/in" "$size"

kbs() { awk -v n="$1" -v s="$2" 'BEGIN { if (s <= 0) s = 0.01; printf "%.1f", n / 1024 / s }'; }

printf '%-14s %-5s %5s %9s %11s %11s %9s\n' program file level bytes compress_KB/s extract_KB/s archive
status=0
# Best of the repeats, the programs taking turns in each, so that a passing
# load on the machine touches all of them alike.
# The seconds a time file holds ("1.25", or "1.20+0.05" for CPU time).
seconds() { awk -F+ '{ print $1 + $2 }' "$1"; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
for sample in $samples; do
    n=$(stat -c %s "$tmp/in/$sample")
    for level in $levels; do
        first=""
        declare -A ctime=() dtime=() asize=()
        for ((r = 0; r < repeats; ++r)); do
            for entry in "$@"; do
                label=${entry%%=*}
                bin=$(realpath "${entry#*=}")
                rm -rf "$tmp/run" && mkdir -p "$tmp/run/out"
                cp "$tmp/in/$sample" "$tmp/run/$sample"
                (cd "$tmp/run" && /usr/bin/time -f "$clock" -o "$tmp/c.time" "$bin" -"$level" a "$sample" </dev/null >/dev/null)
                /usr/bin/time -f "$clock" -o "$tmp/d.time" "$bin" -d "$tmp/run/a.vorlix" "$tmp/run/out" </dev/null >/dev/null
                cmp -s "$tmp/in/$sample" "$tmp/run/out/$sample" || { echo "round trip failed: $label $sample -$level" >&2; status=1; }
                sum=$(md5sum <"$tmp/run/a.vorlix" | cut -c1-8)
                [ -z "$first" ] && first=$sum
                [ "$sum" = "$first" ] || { echo "archives differ: $label $sample -$level" >&2; status=1; }
                ctime[$label]=$(best "${ctime[$label]:-}" "$(seconds "$tmp/c.time")")
                dtime[$label]=$(best "${dtime[$label]:-}" "$(seconds "$tmp/d.time")")
                asize[$label]=$(stat -c %s "$tmp/run/a.vorlix")
            done
        done
        for entry in "$@"; do
            label=${entry%%=*}
            printf '%-14s %-5s %5s %9d %11s %11s %9d\n' "$label" "$sample" "-$level" "$n" \
                "$(kbs "$n" "${ctime[$label]}")" "$(kbs "$n" "${dtime[$label]}")" "${asize[$label]}"
        done
        unset ctime dtime asize
    done
done
exit $status
