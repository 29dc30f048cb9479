#!/usr/bin/env python3
# SPDX-License-Identifier: LGPL-3.0-or-later
# How far before the detection point damage begins: archives of five small
# generated text files get one random bit flipped in their coded stream;
# --stdout writes what it decodes before the damage shows, and the first
# wrong byte of that output is compared with the file the run names as the
# first affected one (and with the file where the damage showed).
# On this machine (2027-01-02), files of 100 to 3000 bytes, 200 flips at
# level 1 and 100 at level 5: detected in the same file as the first wrong
# byte 92 and 30 times, 1 file later 59 and 40, 2 files later 46 and 29, 3
# later once (level 1); the first file affected as the damage origin named
# it was one file after the first wrong one in 51 and 36 of the cases and
# never further; 2 and 1 flips gave wrong output with no damage seen. With
# files of 100 to 20000 bytes (100 and 60 flips) it was one file late 19
# and 13 times and two files late once (level 5). Hence the run takes back
# from one file with bytes before that one and keeps the earlier files as
# "not verified".
# Usage: bench/damage_reach.py BINARY [LEVEL [FLIPS [MAX_FILE_SIZE [SEED]]]]
import collections
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

binary = os.path.abspath(sys.argv[1])
level = sys.argv[2] if len(sys.argv) > 2 else "1"
flips = int(sys.argv[3]) if len(sys.argv) > 3 else 100
largest = int(sys.argv[4]) if len(sys.argv) > 4 else 3000
random.seed(int(sys.argv[5]) if len(sys.argv) > 5 else 1)
words = [b"alpha", b"beta", b"gamma", b"delta", b"\n", b"0123", b"zeta"]


def text(n):
    out = b""
    while len(out) < n:
        out += random.choice(words) + b" "
    return out[:n]


def entry_of(offset, starts):
    return max(k for k, s in enumerate(starts) if offset >= s)


counts = collections.Counter()
work = tempfile.mkdtemp()
try:
    for _ in range(flips):
        data = [text(random.randint(100, largest)) for _ in range(5)]
        paths = []
        for k, b in enumerate(data):
            paths.append(os.path.join(work, f"f{k}"))
            with open(paths[-1], "wb") as f:
                f.write(b)
        archive = os.path.join(work, "a")
        subprocess.run([binary, "-" + level, archive] + paths, capture_output=True, check=True)
        with open(archive + ".vorlix", "rb") as f:
            a = bytearray(f.read())
        start = a.index(0x1A) + 1
        a[random.randrange(start, len(a))] ^= 1 << random.randrange(8)
        with open(archive + ".vorlix", "wb") as f:
            f.write(a)
        r = subprocess.run([binary, "--stdout", archive + ".vorlix"], capture_output=True)
        whole = b"".join(data)
        wrong = next((i for i in range(min(len(r.stdout), len(whole))) if r.stdout[i] != whole[i]), None)
        starts = [sum(len(b) for b in data[:k]) for k in range(5)]
        err = r.stderr.decode(errors="replace")
        if r.returncode == 0:
            counts["not detected, output " + ("wrong" if wrong is not None else "right")] += 1
            continue
        if wrong is None:
            counts["detected before a wrong byte was written"] += 1
            continue
        first_wrong = entry_of(wrong, starts)
        shown = re.search(r"Writing f(\d) \d+ -> (damaged|not decoded)", err)
        seen = int(shown.group(1)) if shown else 5
        counts[f"detected {seen - first_wrong} file(s) after the first wrong byte"] += 1
        named = re.search(r"first file affected: f(\d)", err)
        if named:
            late = int(named.group(1)) - first_wrong
            counts["named first file affected " + (f"{late} file(s) late" if late > 0 else "in time")] += 1
finally:
    shutil.rmtree(work)
for k, v in sorted(counts.items()):
    print(f"level {level}: {k}: {v}")
