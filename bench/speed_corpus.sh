#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# The two speed samples: English text (the licence texts and the plain-text
# package documents, in name order) and an x86 executable, each cut to SIZE
# bytes. Usage: bench/speed_corpus.sh OUT_DIR [SIZE]   (default 2 MiB)
# Writes OUT_DIR/text and OUT_DIR/x86.
set -euo pipefail
out=$1
size=${2:-2097152}
mkdir -p "$out"
{
    cat /usr/share/common-licenses/*
    find /usr/share/doc -type f \( -name copyright -o -name 'README*' -o -name '*.md' -o -name '*.txt' \) \
        ! -name '*.gz' -print0 | LC_ALL=C sort -z | xargs -0 cat
} 2>/dev/null | head -c "$size" >"$out/text" || true
# The C++ runtime library is on every machine that builds vorlix.
exe=$(ls /usr/lib/x86_64-linux-gnu/libstdc++.so.6.* 2>/dev/null | head -1)
[ -n "$exe" ] || exe=/usr/bin/bash
head -c "$size" "$exe" >"$out/x86"
for f in text x86; do
    [ "$(stat -c %s "$out/$f")" -eq "$size" ] || { echo "sample $f is shorter than $size bytes" >&2; exit 1; }
done
