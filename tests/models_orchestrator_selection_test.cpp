// SPDX-License-Identifier: LGPL-3.0-or-later
// Weight-set selection values of the general path and the segment tracking behind the x86 flag.
#include <gtest/gtest.h>

#include <vector>

#include "coded_stream.h"
#include "models/model_orchestrator.h"
#include "models/segment_tracker.h"

using namespace vorlix;

namespace {

// Two selection functions are checked against tables of worked sums, and the segment tracker
// against byte streams it reads one byte boundary at a time. bit_position_selection keeps its
// values apart by bit: 0 to 255 at a byte boundary, then blocks of 256 from 256 upward, the last
// one shared by bits 5 to 7. The tracker tests go through TrackedStream, which logs the tracker's
// state after each byte. Kind 2, the tracker's x86 state, is also the kind that adds 128 in
// order_count_selection.
TEST(BitPositionSelection, FirstBitCarriesTopBitOfThirdLastByte) {
    struct Case {
        int32_t c0, c1, c2, c3;
        int32_t want;
    } cases[] = {
        // 256 + 0x80 * first bit + 0x40 * (c3 >= 128) + (c1 >> 5) + 8 * (c2 >> 5)
        {2, 0x00, 0x00, 0x00, 256},
        {3, 0x00, 0x00, 0x00, 256 + 0x80},
        {2, 0x00, 0x00, 0x80, 256 + 0x40},
        {2, 0x00, 0x00, 0x7F, 256},
        {3, 0xFF, 0xFF, 0xFF, 256 + 0xC0 + 7 + 56},
        {2, 0x45, 0xA0, 0x12, 256 + 2 + 8 * 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bit_position_selection(1, c.c0, c.c1, c.c2, c.c3, 0), c.want)
            << c.c0 << " " << c.c1 << " " << c.c2 << " " << c.c3;
}

// c0 is a leading 1 followed by the b bits coded so far, so the first two coded bits sit just
// below that 1. For b = 5 and c0 = 0b101010 they are 01, giving 0x40; c1 adds 1, c2 adds 8 * 2 and
// the bit group 5 * 256, in all 1361.
TEST(BitPositionSelection, LaterBitsUseFirstTwoCodedBitsAndGroupBitsFiveToSeven) {
    struct Case {
        int32_t b, c0;
        int32_t want;  // with c1 = 0x20, c2 = 0x40, c3 = 0xFF (ignored after bit 1)
    } cases[] = {
        {2, 0b110, 0x80 + 1 + 16 + 512},
        {2, 0b101, 0x40 + 1 + 16 + 512},
        {3, 0b1100, 0x80 + 1 + 16 + 768},
        {4, 0b11111, 0xC0 + 1 + 16 + 1024},
        {5, 0b101010, 0x40 + 1 + 16 + 1280},
        {6, 0b1000000, 0x00 + 1 + 16 + 1280},
        {7, 0b11111111, 0xC0 + 1 + 16 + 1280},
    };
    for (const Case& c : cases) EXPECT_EQ(bit_position_selection(c.b, c.c0, 0x20, 0x40, 0xFF, 0), c.want) << c.b;
}

// The high four bits of c1 stay in place, the top two of c2 become 8 and 4, and the top bits of
// the fourth byte back and of c3 become 2 and 1. The fourth byte comes only from last_bytes. No
// fields overlap, so all ones give 255.
TEST(BitPositionSelection, ByteBoundaryMixesTopBitsOfFourBytes) {
    struct Case {
        int32_t c1, c2, c3;
        uint32_t last_bytes;
        int32_t want;
    } cases[] = {
        {0x00, 0x00, 0x00, 0x00000000u, 0},
        {0xAB, 0x00, 0x00, 0x000000ABu, 0xA0},
        {0x00, 0xC0, 0x00, 0x0000C000u, 12},
        {0x00, 0x40, 0x00, 0x00004000u, 4},
        {0x00, 0x00, 0x80, 0x00800000u, 1},
        {0x00, 0x00, 0x00, 0x80000000u, 2},
        {0xFF, 0xFF, 0xFF, 0xFFFFFFFFu, 0xF0 + 12 + 2 + 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bit_position_selection(0, 1, c.c1, c.c2, c.c3, c.last_bytes), c.want) << c.c1;
}

TEST(BitPositionSelection, StaysInsideItsRangeForEveryBitAndByte) {
    // c0 runs over every partial byte that b coded bits can form, from 1 << b up to but not
    // including 2 << b.
    for (int32_t b = 0; b < 8; ++b)
        for (int32_t c0 = 1 << b; c0 < 2 << b; ++c0)
            for (int32_t x : {0x00, 0x1F, 0x60, 0x80, 0xE0, 0xFF}) {
                int32_t v = bit_position_selection(b, c0, x, 255 - x, x ^ 0x80, 0xFFFFFFFFu);
                ASSERT_GE(v, b == 0 ? 0 : 256) << b << " " << c0;
                // The largest value is 1280 + 0xC0 + 56 + 7 = 1535, reached from bit 5 on.
                ASSERT_LT(v, b == 0 ? 256 : 1536) << b << " " << c0;
            }
}

// The count above two fills the low three bits, c1 >> 5 the next three, c1 == c2 adds 64 and kind
// 2 adds 128. Two equal 0x41 bytes thus give 2 * 8 + 64.
TEST(OrderCountSelection, IgnoresCountsUpToTwoAndAddsTheRest) {
    struct Case {
        int32_t order_count, c1, c2, kind;
        int32_t want;
    } cases[] = {
        {0, 0x00, 0x01, 0, 0},
        {2, 0x00, 0x01, 0, 0},
        {3, 0x00, 0x01, 0, 1},
        {9, 0x00, 0x01, 0, 7},
        {9, 0xE0, 0x01, 0, 7 + 56},
        {0, 0x41, 0x41, 0, 16 + 64},
        {0, 0x00, 0x01, 2, 128},
        {0, 0x00, 0x01, 1, 0},
        {9, 0xFF, 0xFF, 2, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(order_count_selection(c.order_count, c.c1, c.c2, c.kind), c.want) << c.order_count;
}

// Feeds bytes and runs the tracker at each byte boundary, as the orchestrator does.
struct TrackedStream : FreshStream {
    SegmentTracker t;
    std::vector<int32_t> remaining, kind;  // after each byte
    TrackedStream() : FreshStream(1 << 16) {}
    void feed(const std::vector<int32_t>& bytes) {
        for (int32_t c : bytes) {
            code_byte(c);
            // The tracker reads the byte from the coded stream, so the byte must be coded first.
            t.update(coded);
            remaining.push_back(t.segment_remaining);
            kind.push_back(t.segment_kind);
        }
    }
};

// The count is negative inside the five-byte header, -1 after the kind byte down to -4, and
// becomes the body length once the last length byte is in.
TEST(SegmentTracker, ReadsKindByteAndBigEndianLength) {
    TrackedStream s;
    s.feed({0, 0x01, 0x02, 0x03, 0x04});
    EXPECT_EQ(s.kind[0], 0);
    EXPECT_EQ((std::vector<int32_t>{-1, -2, -3, -4, 0x01020304}), s.remaining);
}

// Zero follows the last body byte, so the next byte is taken as a kind and the new kind shows at
// once.
TEST(SegmentTracker, CountsBodyDownToTheNextKindByte) {
    TrackedStream s;
    // A plain segment of 3 bytes, then a JPEG segment of 2 bytes.
    s.feed({0, 0, 0, 0, 3, 'a', 'b', 'c', 1, 0, 0, 0, 2, 0xFF, 0xD8, 0});
    EXPECT_EQ((std::vector<int32_t>{-1, -2, -3, -4, 3, 2, 1, 0, -1, -2, -3, -4, 2, 1, 0, -1}), s.remaining);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0}), s.kind);
}

TEST(SegmentTracker, X86BodyAddsItsEightByteHeader) {
    TrackedStream s;
    s.feed({2, 0, 0, 1, 0});
    EXPECT_EQ(s.kind.back(), 2);
    EXPECT_EQ(s.remaining.back(), 256 + 8);
    // The x86 kind stays for the whole body and ends at the next kind byte.
    std::vector<int32_t> body(264, 0x90);
    body.push_back(0);
    s.feed(body);
    // The last entry belongs to the added kind byte, so the one before it is the end of the
    // 264-byte body.
    EXPECT_EQ(s.kind[s.kind.size() - 2], 2);
    EXPECT_EQ(s.remaining[s.remaining.size() - 2], 0);
    EXPECT_EQ(s.kind.back(), 0);
}

}  // namespace
