// SPDX-License-Identifier: LGPL-3.0-or-later
// Finds the cut points between plain, JPEG and x86 segments.
#pragma once
#include <cstdint>
#include <cstdio>

namespace vorlix {

// Where a segment ends: its length, and the kind of the next one (-1 when
// the input ended first).
struct SegmentCut {
    int32_t length;
    int32_t next;
};

// Scans at most n bytes of `in` from its position S, where a segment of
// `kind` starts; leaves `in` at the end of that segment and returns the kind
// of the next one, or -1 at the end of input.
int32_t detect_segment(FILE* in, int32_t n, int32_t kind);

// The same on the `avail` bytes at `bytes` (fewer than n: the input ends
// there), where a segment of `kind` starts.
SegmentCut detect_segment(const uint8_t* bytes, int32_t avail, int32_t n, int32_t kind);

}  // namespace vorlix
