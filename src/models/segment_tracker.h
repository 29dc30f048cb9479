// Follows the segment headers (kind byte, big-endian length) inside the coded stream.
#pragma once
#include <cstdint>

#include "coder/coding_state.h"
#include "transform/segment_kind.h"

struct SegmentTracker {
    int32_t segment_remaining = 0;  // body bytes left; header bytes count 0, -1, -2, -3, -4
    int32_t segment_kind = 0;       // kind byte of the current segment

    // At a byte boundary, once the byte history holds the byte just coded.
    void update() {
        int32_t r = segment_remaining;
        segment_remaining = r - 1;
        if (r == 0) {
            segment_kind = byte_history.back(1);
        } else if (r == -4) {
            uint32_t length = uint32_t(byte_history.back(4)) << 24 | uint32_t(byte_history.back(3)) << 16 |
                              uint32_t(byte_history.back(2)) << 8 | uint32_t(byte_history.back(1));
            // An x86 body starts with an 8-byte header that the length leaves out.
            segment_remaining = int32_t(length) + (segment_kind == SegmentKind::X86 ? 8 : 0);
        }
    }
};
