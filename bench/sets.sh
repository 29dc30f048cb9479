#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Archive sets against the single archive: wall time and throughput (MB/s of
# input, 1 MB = 10^6 bytes) with -j 1 and -j 0, the speed-up, the set's size
# against the single archive's, the peak memory (the program's closing line:
# the sum of the parts' peaks) and the extraction speed-up, on
#   tree: /usr/share/doc and /usr/include (about 245 MB on a fresh Debian)
#   big:  one large file, a tar of BIG_FROM (/usr/lib/x86_64-linux-gnu) cut to BIG_MB
# Usage: bench/sets.sh VORLIX [WORK_DIR]   (the work directory keeps the inputs made)
# Environment: LEVELS ("1 5"), INPUTS ("tree big"), BIG_MB (1074: at level 5
# the blocks are 128 MiB, so the file gives 8 pieces; 2013 with BIG_FROM=/usr/lib
# gives 15), BIG_FROM (/usr/lib/x86_64-linux-gnu), SUBSET_MB (0: -j 1 on the
# whole input; else on its first SUBSET_MB, figures per byte, and no size
# comparison), EXTRACT (1: also extract the set with -j 0 and -j 1), RUNS
# ("single set": either alone runs only that side, for runs split over time;
# a figure of the side not run is "-").
# Every set is extracted and compared with its input once.
set -euo pipefail
vorlix=$(realpath "$1")
work=${2:-$(mktemp -d)}
levels=${LEVELS:-1 5}
inputs=${INPUTS:-tree big}
big_mb=${BIG_MB:-1074}
big_from=${BIG_FROM:-/usr/lib/x86_64-linux-gnu}
subset_mb=${SUBSET_MB:-0}
extract=${EXTRACT:-1}
runs=${RUNS:-single set}
mkdir -p "$work"
cd "$work"

# The inputs, once: the tree as a list of files, the large file made.
if [ ! -f tree.list ]; then
    find /usr/share/doc /usr/include -type f | LC_ALL=C sort > tree.list
fi
if [[ " $inputs " == *" big "* ]] && [ ! -f big/big.tar ]; then
    mkdir -p big
    tar cf - -C "$(dirname "$big_from")" "$(basename "$big_from")" 2>/dev/null | head -c $((big_mb * 1000000)) > big/big.tar || true
fi
# The first N bytes' worth of files (tree) or bytes (big).
make_subset() {
    local input=$1 n=$2
    rm -rf "sub-$input" && mkdir -p "sub-$input"
    case $input in
        tree) xargs -d '\n' stat -c '%s %n' < tree.list > sizes.list
              awk -v n="$n" '{ s += $1; if (s > n) exit; sub(/^[0-9]+ /, ""); print }' sizes.list \
                  | sed 's,^/usr/share/,,; s,^/usr/,,' > "sub-$input.list"
              (cd /usr/share && xargs -r -d '\n' cp --parents -t "$work/sub-$input" < <(grep '^doc/' "$work/sub-$input.list"))
              (cd /usr && xargs -r -d '\n' cp --parents -t "$work/sub-$input" < <(grep '^include/' "$work/sub-$input.list")) ;;
        big) head -c "$n" big/big.tar > "sub-$input/big.tar" ;;
    esac
}
args_of() {
    case $1 in
        tree) echo "/usr/share/doc /usr/include" ;;
        big) echo "big/big.tar" ;;
        sub-tree) echo sub-tree/* ;;
        sub-big) echo "sub-big/big.tar" ;;
    esac
}
# Runs the program; prints "seconds memory_bytes" from its closing lines.
timed() {
    local log=$1
    shift
    local t0 t1
    t0=$(date +%s.%N)
    "$vorlix" "$@" > "$log" 2>&1 || { echo "FAILED: $*" >&2; tail -5 "$log" >&2; exit 1; }
    t1=$(date +%s.%N)
    local mem
    mem=$(grep -E '^Time ' "$log" | tail -1 | sed -E 's/.*used ([0-9]+) bytes.*/\1/')
    echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }') ${mem:-0}"
}
size_of() { stat -c %s "$@" | awk '{ s += $1 } END { print s }'; }
mbs() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.3f", n / 1e6 / s }'; }

echo "machine: $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg), $(grep -c avx512f /proc/cpuinfo | awk '{ print ($1 > 0 ? "AVX-512" : "no AVX-512") }')"
printf '%-5s %-5s %12s | %8s %9s | %8s %9s %5s %7s | %12s %12s %7s | %9s\n' input level bytes \
    j1_sec j1_MB/s j0_sec j0_MB/s parts speedup single_bytes set_bytes size% j0_mem_MB
for input in $inputs; do
    for level in $levels; do
        [[ " $runs " == *" set "* ]] && rm -f set-"$input"-"$level".*
        [[ " $runs " == *" single "* ]] && rm -f single-"$input"-"$level".vorlix
        # -j 1: the single archive, of everything or of a subset.
        one=$input
        if [ "$subset_mb" -gt 0 ]; then
            make_subset "$input" $((subset_mb * 1000000))
            one=sub-$input
        fi
        s1=- t1=- single=- s0=- t0=- m0=0 parts=- set_bytes=- total=- speedup=- size_pct=-
        if [[ " $runs " == *" single "* ]]; then
            read -r s1 _ < <(timed "single-$input-$level.log" -"$level" -j 1 "single-$input-$level" $(args_of "$one"))
            single=$(size_of "single-$input-$level.vorlix")
            one_bytes=$(grep -E '^[0-9]+ -> [0-9]+$' "single-$input-$level.log" | tail -1 | cut -d' ' -f1)
            t1=$(mbs "$one_bytes" "$s1")
        fi
        # -j 0: the set of everything.
        if [[ " $runs " == *" set "* ]]; then
            read -r s0 m0 < <(timed "set-$input-$level.log" -"$level" -j 0 "set-$input-$level" $(args_of "$input"))
            parts=$(ls set-"$input"-"$level".*-of-*.vorlix | wc -l)
            set_bytes=$(size_of set-"$input"-"$level".*-of-*.vorlix)
            total=$(grep -E '^[0-9]+ -> [0-9]+ in' "set-$input-$level.log" | cut -d' ' -f1)
            t0=$(mbs "$total" "$s0")
        fi
        if [ "$t1" != - ] && [ "$t0" != - ]; then speedup=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2fx", a / b }'); fi
        if [ "$subset_mb" -gt 0 ]; then
            size_pct=n/a
        elif [ "$single" != - ] && [ "$set_bytes" != - ]; then
            size_pct=$(awk -v a="$set_bytes" -v b="$single" 'BEGIN { printf "%+.2f", (a / b - 1) * 100 }')
        fi
        printf '%-5s %-5s %12s | %8s %9s | %8s %9s %5s %7s | %12s %12s %7s | %9s\n' "$input" "$level" "$total" \
            "$s1" "$t1" "$s0" "$t0" "$parts" "$speedup" "$single" "$set_bytes" "$size_pct" "$((m0 / 1000000))"
        if [ "$extract" = 1 ] && [ "$parts" != - ]; then
            first=$(ls set-"$input"-"$level".1-of-*.vorlix)
            rm -rf x0 x1
            read -r e0 _ < <(timed "x0-$input-$level.log" -j 0 -d "$first" x0)
            read -r e1 _ < <(timed "x1-$input-$level.log" -j 1 -d "$first" x1)
            echo "  extract $input level $level: -j 1 $e1 s, -j 0 $e0 s, speed-up $(awk -v a="$e1" -v b="$e0" 'BEGIN { printf "%.2fx", a / b }')"
            # The extracted set is the input (x0 holds the stored names).
            case $input in
                tree) while IFS= read -r f; do
                          g=${f#/usr/share/}; g=${g#/usr/}
                          cmp -s "$f" "x0/$g" || { echo "MISMATCH $f" >&2; exit 1; }
                      done < tree.list ;;
                big) cmp big/big.tar x0/big.tar ;;
            esac
            rm -rf x0 x1
        fi
    done
done
