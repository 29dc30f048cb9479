#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# The benchmark suite: real files of each kind at levels 1, 3, 5 and 8, next
# to xz -9e, bzip2 -9 and zstd --ultra -22 on the same files. Prints a table
# (input and archive size, bits per byte, compress and extract speed in KB/s,
# resident peak), writes it as CSV and plots bits per byte against compress
# speed (one point per compressor and level) as PNG with gnuplot.
# Usage: bench/suite.sh [-s SAMPLE_BYTES] [-t TAR_MB] [-l "LEVELS"] [-o OUT_DIR] VORLIX_BINARY
# The machine should be otherwise idle; times are wall-clock (/usr/bin/time).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tar_mb=12
sample=1048576
levels="1 3 5 8"
out=bench-results
while getopts "s:t:l:o:" opt; do
    case $opt in
        s) sample=$OPTARG ;;
        t) tar_mb=$OPTARG ;;
        l) levels=$OPTARG ;;
        o) out=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { echo "usage: $0 [-s SAMPLE_BYTES] [-t TAR_MB] [-l LEVELS] [-o OUT_DIR] VORLIX_BINARY" >&2; exit 2; }
vorlix=$(realpath "$1")
mkdir -p "$out"
out=$(realpath "$out")
tmp=$(mktemp -d -t vorlix-suite.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fixtures="$here/../tests/fixtures"

# The corpus, all from files every machine of this kind has (or the
# repository's own fixtures).
mkdir -p "$tmp/in"
bash "$here/speed_corpus.sh" "$tmp/corpus" "$sample"
cp "$tmp/corpus/text" "$tmp/in/english.txt"
cat /usr/include/c++/*/bits/stl_*.h 2>/dev/null | head -c "$sample" >"$tmp/in/source.h" || true
cp "$tmp/corpus/x86" "$tmp/in/x86.bin"
cp "$fixtures/images/ladybird_127x95.bmp" "$tmp/in/photo.bmp"
cat "$fixtures"/images/garden_640x400_q90.jpg >"$tmp/in/photo.jpg"
mkdir -p "$tmp/tree"
cp -r /usr/share/doc "$tmp/tree/doc" 2>/dev/null || true
cp /usr/bin/bash /usr/bin/ls "$fixtures"/images/*.jpg "$fixtures"/images/*.bmp "$tmp/tree/" 2>/dev/null
tar -C "$tmp/tree" -cf - . 2>/dev/null | head -c $((tar_mb * 1048576)) >"$tmp/in/mixed.tar" || true

csv="$out/suite.csv"
echo "file,compressor,level,input_bytes,archive_bytes,bits_per_byte,compress_KBps,extract_KBps,peak_KB" >"$csv"

kbs() { awk -v n="$1" -v s="$2" 'BEGIN { if (s <= 0) s = 0.01; printf "%.1f", n / 1024 / s }'; }
row() {  # file compressor level input archive ctime dtime peak
    local bpb
    bpb=$(awk -v a="$5" -v n="$4" 'BEGIN { printf "%.3f", 8 * a / n }')
    echo "$1,$2,$3,$4,$5,$bpb,$(kbs "$4" "$6"),$(kbs "$4" "$7"),$8" >>"$csv"
    printf '%-12s %-7s %3s %10d %10d %6s %9s %9s %9s\n' "$1" "$2" "$3" "$4" "$5" "$bpb" \
        "$(kbs "$4" "$6")" "$(kbs "$4" "$7")" "$8"
}
timed() {  # output_time_file command...
    local f=$1
    shift
    /usr/bin/time -f "%e %M" -o "$f" "$@"
}

printf '%-12s %-7s %3s %10s %10s %6s %9s %9s %9s\n' file program lvl input archive bpb comp_KB/s extr_KB/s peak_KB
for path in "$tmp"/in/*; do
    name=$(basename "$path")
    n=$(stat -c %s "$path")
    for level in $levels; do
        rm -rf "$tmp/run" && mkdir -p "$tmp/run/out"
        cp "$path" "$tmp/run/$name"
        (cd "$tmp/run" && timed "$tmp/c" "$vorlix" -"$level" a "$name" </dev/null >/dev/null)
        timed "$tmp/d" "$vorlix" -d "$tmp/run/a.vorlix" "$tmp/run/out" </dev/null >/dev/null
        cmp -s "$path" "$tmp/run/out/$name" || { echo "round trip failed: $name -$level" >&2; exit 1; }
        read -r ct cm <"$tmp/c"
        read -r dt dm <"$tmp/d"
        row "$name" vorlix "$level" "$n" "$(stat -c %s "$tmp/run/a.vorlix")" "$ct" "$dt" $((cm > dm ? cm : dm))
    done
    for tool in "xz -9e" "bzip2 -9" "zstd -22 --ultra"; do
        set -- $tool
        command -v "$1" >/dev/null || continue
        timed "$tmp/c" sh -c "$tool -c < '$path' > '$tmp/packed'"
        timed "$tmp/d" sh -c "$1 -dc < '$tmp/packed' > '$tmp/unpacked'"
        cmp -s "$path" "$tmp/unpacked" || { echo "round trip failed: $name $1" >&2; exit 1; }
        read -r ct cm <"$tmp/c"
        read -r dt dm <"$tmp/d"
        row "$name" "$1" "${2#-}" "$n" "$(stat -c %s "$tmp/packed")" "$ct" "$dt" $((cm > dm ? cm : dm))
    done
done

if command -v gnuplot >/dev/null; then
    # One point per compressor and level: bits per byte over all files
    # (total archive bytes / total input bytes) against the total compress speed.
    awk -F, 'NR > 1 { k = $2 " -" $3; a[k] += $5; n[k] += $4; t[k] += $4 / 1024 / $7 }
             END { for (k in a) printf "\"%s\" %.3f %.1f\n", k, 8 * a[k] / n[k], n[k] / 1024 / t[k] }' \
        "$csv" | sort >"$tmp/points"
    gnuplot <<PLOT
set terminal pngcairo size 900,600 noenhanced
set output "$out/suite.png"
set title "bits per byte against compress speed (all files together)"
set xlabel "compress speed, KB/s (log scale)"
set ylabel "bits per byte"
set logscale x
set grid
set key off
set offsets graph 0.05, graph 0.2, graph 0.05, graph 0.05
plot "$tmp/points" using 3:2 with points pt 7 ps 1.5, \
     "$tmp/points" using 3:2:1 with labels offset 1,0.6 left
PLOT
    echo "wrote $csv and $out/suite.png"
else
    echo "wrote $csv (install gnuplot for the plot)"
fi
