#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# What a small input costs: CPU time (user + system, the fastest of REPEATS
# runs, the programs taking turns), the peak resident memory and the peak the
# closing line reports ("used N bytes"), compressing the text and x86 samples
# of speed_corpus.sh cut to each SIZE, at each level, for one or more vorlix
# programs. The archives of all programs must be identical byte for byte.
# A program without huge-page advice (speed_builds.sh's portable one) shows
# the resident memory the advice is weighed against.
# The huge-page crossover in lib/primitives/memory_hints.cpp (advice where
# the input touches every small page of a table 1024 times over) weighs the
# advice's system time (huge pages zeroed at their first touch) against the
# user time it saves; builds of either rule compared at level 5 on 192 KiB,
# 1 MiB and 4 MiB (-s "196608 1048576 4194304" -l 5) show both. Resident
# memory on 4 KiB inputs decided the earlier crossover of four times over.
# Usage: bench/small_inputs.sh [-s "SIZES"] [-l "LEVELS"] [-r REPEATS] LABEL=BINARY [LABEL=BINARY...]
# (defaults: 4096, levels 5 and 8, 3 repeats)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sizes=4096
levels="5 8"
repeats=3
while getopts "s:l:r:" opt; do
    case $opt in
        s) sizes=$OPTARG ;;
        l) levels=$OPTARG ;;
        r) repeats=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-s SIZES] [-l LEVELS] [-r REPEATS] LABEL=BINARY..." >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
largest=$(printf '%s\n' $sizes | sort -n | tail -1)
bash "$here/speed_corpus.sh" "$tmp/in" "$largest"

printf '%-14s %-5s %9s %5s %9s %9s %12s %12s\n' program file bytes level cpu_s sys_s resident_KB reported_B
status=0
for sample in text x86; do
    for size in $sizes; do
        head -c "$size" "$tmp/in/$sample" >"$tmp/$sample"
        for level in $levels; do
            first=""
            declare -A cpu=() sys=() rss=() used=()
            for ((r = 0; r < repeats; ++r)); do
                for entry in "$@"; do
                    label=${entry%%=*}
                    bin=$(realpath "${entry#*=}")
                    rm -rf "$tmp/run" && mkdir -p "$tmp/run"
                    cp "$tmp/$sample" "$tmp/run/$sample"
                    (cd "$tmp/run" && /usr/bin/time -f '%U %S %M' -o "$tmp/time" "$bin" -"$level" a "$sample" \
                        </dev/null >"$tmp/log")
                    sum=$(md5sum <"$tmp/run/a.vorlix" | cut -c1-8)
                    [ -z "$first" ] && first=$sum
                    [ "$sum" = "$first" ] || { echo "archives differ: $label $sample $size -$level" >&2; status=1; }
                    read -r u s m <"$tmp/time"
                    c=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')
                    if [ -z "${cpu[$label]:-}" ] || awk -v a="$c" -v b="${cpu[$label]}" 'BEGIN { exit !(a < b) }'; then
                        cpu[$label]=$c
                        sys[$label]=$s
                    fi
                    [ -z "${rss[$label]:-}" ] || [ "$m" -lt "${rss[$label]}" ] && rss[$label]=$m
                    used[$label]=$(grep -o 'used [0-9]* bytes' "$tmp/log" | awk '{ print $2 }')
                done
            done
            for entry in "$@"; do
                label=${entry%%=*}
                printf '%-14s %-5s %9d %5s %9s %9s %12s %12s\n' "$label" "$sample" "$size" "-$level" \
                    "${cpu[$label]}" "${sys[$label]}" "${rss[$label]}" "${used[$label]}"
            done
            unset cpu sys rss used
        done
    done
done
exit $status
