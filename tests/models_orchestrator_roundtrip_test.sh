#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Round trip of real files of every kind at levels 1, 2 and 3 through the
# vorlix program: English text, source code, an executable, images and a tar
# of a documentation directory, compared byte for byte after extraction.
set -euo pipefail
bin=$(realpath "$1")
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/in"
cp /usr/share/common-licenses/GPL-3 "$tmp/in/english.txt"
cp /usr/include/stdio.h "$tmp/in/source.h"
cp /usr/bin/ls "$tmp/in/program.elf"
cp "$src/tests/fixtures/images/ladybird_127x95.bmp" "$tmp/in/"
cp "$src/tests/fixtures/images/ladybird_q85.jpg" "$tmp/in/"
doc=/usr/share/doc/bash
[ -d "$doc" ] || doc=/usr/share/doc/apt
tar -C "$(dirname "$doc")" -cf "$tmp/in/docs.tar" "$(basename "$doc")"
names=(english.txt source.h program.elf ladybird_127x95.bmp ladybird_q85.jpg docs.tar)

failed=0
for level in 1 2 3; do
    (cd "$tmp/in" && "$bin" -"$level" "$tmp/all$level" "${names[@]}" </dev/null >"$tmp/compress$level.log")
    grep -q 'used [0-9]* bytes of memory' "$tmp/compress$level.log" || { cat "$tmp/compress$level.log"; exit 1; }
    mkdir -p "$tmp/out$level"
    "$bin" -d "$tmp/all$level.vorlix" "$tmp/out$level" </dev/null >"$tmp/extract$level.log"
    for name in "${names[@]}"; do
        if ! cmp -s "$tmp/in/$name" "$tmp/out$level/$name"; then
            echo "level $level: $name differs after extraction"
            tail -c 300 "$tmp/compress$level.log" "$tmp/extract$level.log"
            failed=1
        fi
    done
    # A file alone in its own archive starts from fresh models.
    for name in english.txt program.elf; do
        (cd "$tmp/in" && "$bin" -"$level" "$tmp/one" "$name" </dev/null >/dev/null)
        rm -rf "$tmp/one_out" && mkdir -p "$tmp/one_out"
        "$bin" -d "$tmp/one.vorlix" "$tmp/one_out" </dev/null >/dev/null
        cmp -s "$tmp/in/$name" "$tmp/one_out/$name" || { echo "level $level: $name alone differs"; failed=1; }
        echo "level $level: $name $(stat -c %s "$tmp/in/$name") -> $(stat -c %s "$tmp/one.vorlix")"
        rm -f "$tmp/one.vorlix"
    done
    echo "level $level: all files $(cat "${names[@]/#/$tmp/in/}" | wc -c) -> $(stat -c %s "$tmp/all$level.vorlix")"
done
exit $failed
