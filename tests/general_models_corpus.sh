#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Sample files on which the general models are round-tripped and measured,
# and the round trip itself.
# make_general_corpus DIR SOURCE_DIR [quick] writes them into DIR and sets the
# array corpus_files to their paths; "quick" makes smaller ones for tests.

make_general_corpus() {
    local dir=$1 src=$2 quick=${3:-}
    local records=6000 rows=1692 exe=/usr/bin/ls
    [ "$quick" = quick ] && records=2000 rows=600 exe=/usr/bin/base64
    mkdir -p "$dir"

    # English text and C source.
    cp /usr/share/common-licenses/GPL-3 "$dir/english.txt"
    if [ "$quick" = quick ]; then
        cp /usr/include/stdio.h "$dir/source.h"
    else
        cat /usr/include/stdio.h /usr/include/stdlib.h /usr/include/string.h >"$dir/source.h"
    fi
    # An x86-64 executable.
    cp "$exe" "$dir/program.bin"

    # Fixed-length binary records: 32-byte station readings with a counter,
    # a clock, slowly drifting measurements and a station name.
    perl -e '
        my @names = ("NORTH-01", "HARBOUR-2", "RIDGE-03", "VALLEY-4", "DELTA-05");
        my ($seed, $t, $temp, $press) = (12345, 1700000000, 150, 1013.0);
        sub rnd { $seed = ($seed * 1103515245 + 12345) % 2147483648; return $seed >> 16 }
        binmode STDOUT;
        for my $i (0 .. $ARGV[0] - 1) {
            $t += 30 + rnd() % 5;
            $temp += (rnd() % 7) - 3;
            $press += ((rnd() % 21) - 10) / 100;
            my $station = $i % 5;
            print pack("V V s< v f< a12 V", $i, $t, $temp, $station, $press, $names[$station],
                       (rnd() % 16 == 0) ? 1 : 0);
        }' "$records" >"$dir/records.bin"

    # A one-bit image of rendered text, 1728 pixels (216 bytes) per row, cut
    # to its first rows.
    xz -dc "$src/tests/fixtures/general_models/text_page_1728.pbm.xz" >"$dir/page_full.pbm"
    {
        read -r magic
        read -r width height
        printf '%s\n%s %s\n' "$magic" "$width" "$rows"
        head -c $((width / 8 * rows))
    } <"$dir/page_full.pbm" >"$dir/page_1728.pbm"
    rm "$dir/page_full.pbm"

    # A tar of text, code and an executable together.
    mkdir -p "$dir/mix"
    cp /usr/share/common-licenses/Apache-2.0 /usr/include/string.h /usr/bin/true "$dir/mix/"
    tar -C "$dir" -cf "$dir/mixed.tar" mix
    rm -rf "$dir/mix"

    corpus_files=("$dir/english.txt" "$dir/source.h" "$dir/program.bin" "$dir/records.bin"
                  "$dir/page_1728.pbm" "$dir/mixed.tar")
}

# make_large_sample FILE BYTES: mixed content (licences, headers, an executable).
make_large_sample() {
    tar -cf - /usr/share/common-licenses /usr/include/x86_64-linux-gnu /usr/include/c++ /usr/bin/cmake \
        2>/dev/null | head -c "$2" >"$1" || true
}

# roundtrip_files VORLIX LEVEL WORKDIR NAMES...: packs the named files of
# WORKDIR/in into one archive, extracts it into an empty directory and
# compares every file; prints one line per file and returns 1 on a difference.
roundtrip_files() {
    local bin=$1 level=$2 work=$3
    shift 3
    local archive="$work/pack$level" out="$work/out$level" status=0 name
    rm -rf "$out" "$archive.vorlix"
    mkdir -p "$out"
    (cd "$work/in" && "$bin" -"$level" "$archive" "$@" </dev/null >"$work/compress.log")
    "$bin" "$archive.vorlix" "$out" </dev/null >"$work/extract.log"
    for name in "$@"; do
        if cmp -s "$work/in/$name" "$out/$name"; then
            echo "level $level: $name restored ($(stat -c %s "$work/in/$name") bytes)"
        else
            echo "level $level: $name DIFFERS after extraction"
            status=1
        fi
    done
    if [ $status != 0 ]; then
        tail -c 400 "$work/compress.log"
        tail -c 400 "$work/extract.log"
    fi
    echo "level $level: archive of $# file(s) is $(stat -c %s "$archive.vorlix") bytes"
    rm -rf "$out" "$archive.vorlix"
    return $status
}
