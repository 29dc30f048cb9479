// SPDX-License-Identifier: LGPL-3.0-or-later
// Follows the segment headers (kind byte, big-endian length) inside the coded stream.
#pragma once
#include <cstdint>

#include "models/coding_state.h"
#include "base/segment_kind.h"

namespace vorlix {

struct SegmentTracker {
    int32_t segment_remaining = 0;  // body bytes left; header bytes count 0, -1, -2, -3, -4
    int32_t segment_kind = 0;       // kind byte of the current segment

    // At a byte boundary, once the history holds the byte just coded.
    void update(const CodingState& s) {
        int32_t r = segment_remaining;
        segment_remaining = r - 1;
        if (r == 0) {
            segment_kind = s.back(1);
        } else if (r == -4) {
            uint32_t length = uint32_t(s.back(4)) << 24 | uint32_t(s.back(3)) << 16 | uint32_t(s.back(2)) << 8 |
                              uint32_t(s.back(1));
            // An x86 body starts with an 8-byte header that the length leaves out.
            segment_remaining = int32_t(length) + (segment_kind == SegmentKind::X86 ? 8 : 0);
        }
    }
};

}  // namespace vorlix
