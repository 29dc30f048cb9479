#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Round trips of text, source code, an executable, binary records, a one-bit
# image and a tar through vorlix at levels 4, 5 and 6, where the general
# models run, after checking that the executable is cut into x86 segments.
set -euo pipefail
bin=$(realpath "$1")
src=$2
tmp=$(mktemp -d -t vorlix-general.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
source "$src/tests/general_models_corpus.sh"
make_general_corpus "$tmp/in" "$src" quick

# Kinds of the segments in a level-0 archive: after the header (up to the
# first 0x1A byte) come segments of a kind byte, a 4-byte length and the body,
# which for kind 2 has 8 more header bytes.
segment_kinds() {
    local archive=$1 size offset kind b1 b2 b3 b4
    size=$(stat -c %s "$archive")
    offset=$(($(grep -abo $'\x1a' "$archive" | head -1 | cut -d: -f1) + 1))
    while [ "$offset" -lt "$size" ]; do
        read -r kind b1 b2 b3 b4 < <(od -An -tu1 -j "$offset" -N5 "$archive")
        echo "$kind"
        offset=$((offset + 5 + ((b1 << 24) | (b2 << 16) | (b3 << 8) | b4) + (kind == 2 ? 8 : 0)))
    done
}

(cd "$tmp/in" && "$bin" -0 "$tmp/exe0" program.bin </dev/null >/dev/null)
x86_segments=$(segment_kinds "$tmp/exe0.vorlix" | grep -c '^2$' || true)
if [ "$x86_segments" -lt 1 ]; then
    echo "no x86 segment found in program.bin"
    exit 1
fi
echo "program.bin: $x86_segments x86 segment(s)"

names=()
for f in "${corpus_files[@]}"; do names+=("$(basename "$f")"); done
failed=0
for level in 4 5 6; do
    roundtrip_files "$bin" "$level" "$tmp" "${names[@]}" || failed=1
done
exit $failed
