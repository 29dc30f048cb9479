// SPDX-License-Identifier: LGPL-3.0-or-later
// The segment stream: writing a block's segments, and decoding segment
// streams back to file bytes.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/tracked_array.h"
#include "coder/byte_coder.h"
#include "transform/block_buffers.h"
#include "transform/x86_transform.h"

namespace vorlix {

// Cuts the next n bytes of `in` into segments and writes them to `out`.
void write_segments(FILE* in, FILE* out, int32_t n);

// The same for a block in memory: the `avail` bytes at `in` (fewer than n:
// the input ended there), which start at `offset` in their file. Returns
// where the segment stream is and sets its `length`: at the start of `out`,
// which grows to hold it, or for a block that is one Plain segment, in
// place, its header in the five bytes before `in` (which must be there).
const uint8_t* write_segments(uint8_t* in, int32_t avail, int32_t n, int64_t offset, TrackedArray<uint8_t>& out,
                              int64_t& length);

// The decoder's position in the decoded segment stream.
struct SegmentDecoder {
    int32_t remaining = 0;
    int32_t kind = 0;
    ExeDecoder exe;

    // The next file byte, or -1 once the source is exhausted.
    int32_t next_byte(ByteCoder& coder);
    // The next n file bytes into `out`, as n next_byte calls would give them:
    // returns n, or the index of the first that came out as -1 (stored there
    // as 0xFF; it was taken, the bytes after it were not).
    int32_t decode(ByteCoder& coder, uint8_t* out, int32_t n);
    // True when the next byte starts a new segment (its header is read first).
    bool at_segment_boundary() const { return remaining == 0; }
};

}  // namespace vorlix
