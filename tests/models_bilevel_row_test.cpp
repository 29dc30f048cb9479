// SPDX-License-Identifier: LGPL-3.0-or-later
// Bit registers, history indexes, inputs and memory of the bilevel row model.
#include "models/bilevel_row_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "general_models_feed.h"

using namespace vorlix;

namespace {

using Feed = ModelFeed<BilevelRowModel>;

std::vector<uint8_t> pseudo_random_bytes(int n) {
    std::vector<uint8_t> v;
    uint32_t x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        v.push_back(uint8_t(x >> 23));
    }
    return v;
}

TEST(BilevelRowModel, FirstCallUpdatesOrCountsWrongly) {
    Feed feed;
    int64_t counted = first_call_bytes(feed);
    EXPECT_EQ(counted, 66048 + 3 * 512);
    // All three indexes start at 0, so entry 0 took the first bit three
    // times: states 0 -> 2 -> 6 -> 14.
    EXPECT_EQ(feed->history_states[0], 14);
    EXPECT_EQ(feed->index[0], 1);
    EXPECT_EQ(feed->index[1], 1 + 256);
    EXPECT_EQ(feed->index[2], 1 + 512);
    EXPECT_EQ(feed.inputs_per_bit.back(), 3);
}

TEST(BilevelRowModel, RegistersTakeBitsFromTheWrongRowOrPosition) {
    Feed feed;
    std::vector<uint8_t> stream = pseudo_random_bytes(700);
    feed.bytes(stream);
    for (int b : {1, 0, 1}) feed.bit(b);
    stream.push_back(0xA0);  // the three bits just coded, for the look-up below
    auto bit = [&](int64_t n) { return n < 0 ? 0u : uint32_t(stream[n / 8] >> (7 - n % 8)) & 1; };
    // Bit k of each register is the bit that far before the next bit B.
    const int64_t next = 8 * 700 + 3;
    const int64_t offsets[4] = {1, 1720, 3448, 5176};
    for (int r = 0; r < 4; ++r) {
        uint32_t want = 0;
        for (int k = 0; k < 32; ++k) want |= bit(next - offsets[r] - k) << k;
        EXPECT_EQ(feed->row_bits[r], want) << r;
    }
}

TEST(BilevelRowModel, RowsOfOnesGiveTheWrongIndexes) {
    Feed feed;
    feed.bytes(std::vector<uint8_t>(600, 0xFF));
    // Three rows up still reads the zeros before the stream.
    EXPECT_EQ(feed->index[1], 0x7F + 256);
    feed.bytes(std::vector<uint8_t>(100, 0xFF));
    EXPECT_EQ(feed->index[0], 0xFF);
    EXPECT_EQ(feed->index[1], 0x1FF);
    EXPECT_EQ(feed->index[2], (0x3F ^ 0x3FFE ^ 0x7F00 ^ 0xF800) + 512);
    EXPECT_EQ(feed.inputs_per_bit, std::vector<int32_t>(8, 3));
}

TEST(BilevelRowModel, IndexesLeaveTheirRanges) {
    Feed feed;
    int32_t highest = 0;
    for (uint8_t c : pseudo_random_bytes(3000)) {
        for (int i = 7; i >= 0; --i) {
            feed.bit((c >> i) & 1);
            ASSERT_LT(feed->index[0], 256);
            ASSERT_GE(feed->index[1], 256);
            ASSERT_LT(feed->index[1], 512);
            ASSERT_GE(feed->index[2], 512);
            ASSERT_LE(feed->index[2], 66047);
            if (feed->index[2] > highest) highest = feed->index[2];
        }
    }
    // The register three rows up reaches the top bits of the third index.
    EXPECT_GT(highest, 0xF000 + 512);
}

}  // namespace
