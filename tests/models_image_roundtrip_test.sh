#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Round trip of real and damaged images through the vorlix program: photos
# (baseline, progressive, grey, restart markers, Exif), bitmaps and TIFFs,
# a JPEG inside a tar, and streams with damaged headers, tables and scans.
# Every file must come back byte for byte, with the same image notes when
# compressing and extracting, and no run may crash or hang.
set -uo pipefail
bin=$1
src=$2
fixtures="$src/tests/fixtures/images"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vorlix-images.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

notes() { grep -oE '(BMP -?[0-9]+x-?[0-9]+|TIFF -?[0-9]+x-?[0-9]+x-?[0-9]+|JPEG [0-9]+x[0-9]+) ' "$1" || true; }

# Runs vorlix in $tmp/work with a time limit; the program always exits 0, so
# anything else is a crash or a hang.
run() {
    local log=$1
    shift
    (cd "$tmp/work" && timeout 300 "$bin" "$@" </dev/null >"$log" 2>&1)
    local rc=$?
    [ $rc -eq 0 ] || fail "vorlix $* exited with $rc"
}

mkdir -p "$tmp/in" "$tmp/work"
cp "$fixtures"/*.jpg "$fixtures"/*.bmp "$fixtures"/*.tif "$tmp/in/"

# A JPEG and a bitmap inside a tar, between text files.
mkdir -p "$tmp/tarred"
cp "$fixtures/ladybird_q85.jpg" "$fixtures/ladybird_127x95.bmp" "$fixtures/ppm_to_tiff.py" "$tmp/tarred/"
tar -C "$tmp" -cf "$tmp/in/photos.tar" tarred

# Damaged streams, made reproducibly from the fixtures.
python3 - "$fixtures" "$tmp/in" <<'EOF' || fail "could not make the damaged streams"
import random, struct, sys
fixtures, out = sys.argv[1], sys.argv[2]
rnd = random.Random(20240601)
photo = open(f"{fixtures}/ladybird_q85.jpg", "rb").read()
bitmap = open(f"{fixtures}/ladybird_127x95.bmp", "rb").read()
noise = lambda n: bytes(rnd.randrange(256) for _ in range(n))

def segments(b):
    i, found = 2, {}
    while b[i] == 0xFF and b[i + 1] != 0xDA:
        found.setdefault(b[i + 1], i)
        i += 2 + (b[i + 2] << 8 | b[i + 3])
    found[0xDA] = i
    return found

seg = segments(photo)
scan = seg[0xDA] + 2 + (photo[seg[0xDA] + 2] << 8 | photo[seg[0xDA] + 3])

def changed(b, positions):
    b = bytearray(b)
    for p in positions:
        b[p] = rnd.randrange(256)
    return bytes(b)

def patched(b, at, data):
    return b[:at] + data + b[at + len(data):]

def not_a_code(b):
    # Moves two codes to length 1 in the first table: the counts keep their
    # sum, so the segment still parses, but the lengths form no prefix code.
    b = bytearray(b)
    q = seg[0xC4] + 4
    counts = b[q + 1:q + 17]
    i = next(k for k in range(1, 16) if counts[k] >= 2)
    b[q + 1] += 2
    b[q + 1 + i] -= 2
    return bytes(b)

cases = {
    "jpeg_start_then_noise": b"\xff\xd8\xff\xe0" + noise(6000),
    "scan_header_then_noise": photo[:scan] + noise(6000),
    "scan_cut_short": photo[: scan + (len(photo) - scan) // 2],
    "scan_cut_then_text": photo[: scan + 3000] + open(f"{fixtures}/ppm_to_tiff.py", "rb").read(),
    "headers_changed": changed(photo, [rnd.randrange(2, scan) for _ in range(6)]),
    "scan_changed": changed(photo, [rnd.randrange(scan, len(photo) - 2) for _ in range(12)]),
    "table_not_a_code": not_a_code(photo),
    "frame_size_huge": patched(photo, seg[0xC0] + 5, b"\xff\xff\xff\xff"),
    "frame_size_zero": patched(photo, seg[0xC0] + 5, b"\x00\x00\x00\x00"),
    "app_length_zero": patched(photo, 4, b"\x00\x00"),
    "app_length_huge": patched(photo, 4, b"\xff\xff"),
    "table_length_wrong": patched(photo, seg[0xC4] + 2, b"\x01\x00"),
    "two_photos": photo + photo,
    "bmp_header_then_noise": bitmap[:54] + noise(8000),
    "bmp_negative_width": patched(bitmap, 18, struct.pack("<i", -127)),
    "bmp_huge_height": patched(bitmap, 22, struct.pack("<i", 0x7FFFFFFF)),
    "bmp_cut_short": bitmap[:20000],
    "tiff_header_then_noise": b"II*\x00\x08\x00\x00\x00" + noise(6000),
    "tiff_huge_directory": b"II*\x00\x08\x00\x00\x00\x05\x00"
    + b"".join(struct.pack("<HHII", t, 4, 1, v) for t, v in
               [(256, 0x7FFFFFFF), (257, 0x7FFFFFFF), (259, 1), (277, 3), (284, 1)])
    + noise(6000),
}
for name, data in cases.items():
    open(f"{out}/{name}.bin", "wb").write(data)
EOF

files=()
for f in "$tmp"/in/*; do files+=("$(basename "$f")"); done
cp "$tmp"/in/* "$tmp/work/"

# Notes expected when compressing the real images alone at level 5.
declare -A want_note=(
    [ladybird_q85.jpg]="JPEG 320x200 "
    [garden_exif_crop.jpg]="JPEG 336x224 "
    [garden_444_restart.jpg]="JPEG 256x160 "
    [garden_640x400_q90.jpg]="JPEG 640x400 "
    [storm_gray.jpg]="JPEG 240x160 "
    [yellowflower_progressive.jpg]=""
    [ladybird_127x95.bmp]="BMP 128x95 "
    [garden_112x70.tif]="TIFF 112x70x3 "
    [storm_gray_128x96.tif]="TIFF 128x96x1 "
)

check_archive() {
    local level=$1 archive=$2
    shift 2
    rm -rf "$tmp/out"
    mkdir -p "$tmp/out"
    run "$tmp/x.log" -d "$archive.vorlix" "$tmp/out"
    for f in "$@"; do
        cmp -s "$tmp/in/$f" "$tmp/out/$f" || fail "$f at level $level does not come back"
    done
    [ "$(notes "$tmp/c.log")" == "$(notes "$tmp/x.log")" ] || fail "notes of $archive differ between compressing and extracting"
}

# Each file alone at level 5 (sizes and notes), then all in one archive at
# levels 1, 5 and 8, so that model state carries from file to file.
for f in "${files[@]}"; do
    run "$tmp/c.log" -5 "single_$f" "$f"
    check_archive 5 "single_$f" "$f"
    size=$(stat -c %s "$tmp/in/$f")
    packed=$(stat -c %s "$tmp/work/single_$f.vorlix")
    echo "$f: $size -> $packed at level 5 $(notes "$tmp/c.log" | tr -d '\n')"
    if [ -n "${want_note[$f]+set}" ] && [ "$(notes "$tmp/c.log" | tr -d '\n')" != "${want_note[$f]}" ]; then
        fail "$f: notes '$(notes "$tmp/c.log" | tr -d '\n')', expected '${want_note[$f]}'"
    fi
    rm -f "$tmp/work/single_$f.vorlix"
done
for level in 1 5 8; do
    run "$tmp/c.log" -"$level" "all_$level" "${files[@]}"
    check_archive "$level" "all_$level" "${files[@]}"
    echo "all files at level $level: $(stat -c %s "$tmp/work/all_$level.vorlix") bytes"
    rm -f "$tmp/work/all_$level.vorlix"
done

# Compression that the image models must reach at level 5 (sets packed).
compress_alone() {
    run "$tmp/c.log" -5 "ratio" "$1"
    packed=$(stat -c %s "$tmp/work/ratio.vorlix" 2>/dev/null || echo 0)
    rm -f "$tmp/work/ratio.vorlix"
}
photo=garden_640x400_q90.jpg
size=$(stat -c %s "$tmp/in/$photo")
compress_alone "$photo"
[ "$packed" -gt 0 ] && [ $((packed * 100)) -le $((size * 85)) ] || fail "$photo shrinks only from $size to $packed bytes"
if command -v xz >/dev/null; then
    for f in ladybird_127x95.bmp garden_112x70.tif; do
        compress_alone "$f"
        xz_size=$(xz -9e -c "$tmp/in/$f" | wc -c)
        echo "$f: vorlix $packed, xz -9e $xz_size"
        [ "$packed" -gt 0 ] && [ $((packed * 100)) -le $((xz_size * 80)) ] || fail "$f: $packed bytes is not clearly below xz -9e ($xz_size)"
    done
fi

[ $failed -eq 0 ] && echo "image round trips: all passed"
exit $failed
