// SPDX-License-Identifier: LGPL-3.0-or-later
// Probability refiners: initial identity, interpolation, lazy training, memory.
#include <gtest/gtest.h>

#include <cstdlib>

#include "primitives/logistic.h"
#include "primitives/prob_refiner.h"

using namespace vorlix;

namespace {

TEST(ProbRefiner, FreshRefinerReturnsItsInputAlmostUnchanged) {
    const int32_t bit = 0;
    // One context per s, so that the training of each call never reaches the
    // entries that the next call reads.
    ProbRefiner r(4095);
    int32_t p[4095];
    for (int32_t s = -2047; s <= 2047; ++s) {
        p[s + 2047] = r.refine(s, s + 2047, bit);
        ASSERT_LE(std::abs(p[s + 2047] - logistic(s)), 1) << "s=" << s;
    }
    EXPECT_EQ(p[2047], 2047);
    EXPECT_EQ(p[0], 0);     // s = -2047: entries 0 and 1 with w = 1
    EXPECT_EQ(p[4094], 4094);  // s = 2047: entries 31 and 32 with w = 127
}

TEST(ProbRefiner, TrainsTheEntriesOfThePreviousCall) {
    const int32_t bit = 1;
    ProbRefiner r(4);
    EXPECT_EQ(r.refine(0, 2, bit), 2047);  // trains context 0 entries 0, 1
    EXPECT_EQ(r.refine(0, 3, bit), 2047);  // trains context 2 entries 16, 17; context 3 still fresh
    // Context 2, entry 16: 32752 + ((65662 - 32752) >> 7) = 33009.
    EXPECT_EQ(r.refine(0, 2, bit), (33009 * 128) >> 11);
    // Context 0, entries 0 and 1 after the first call's training: 512 and 544.
    EXPECT_EQ(r.refine(-2047, 0, bit), (512 * 127 + 544 * 1) >> 11);
}

TEST(ProbRefiner, SaturatesAt4095And0) {
    const struct {
        int32_t bit, s, want;
    } cases[] = {{1, 0, 4095}, {1, -2047, 4095}, {1, 2047, 4095}, {0, 0, 0}, {0, 2047, 0}, {0, -1000, 0}};
    for (auto c : cases) {
        const int32_t bit = c.bit;
        ProbRefiner r(3);
        for (int i = 0; i < 3000; ++i) r.refine(c.s, 1, bit);
        EXPECT_EQ(r.refine(c.s, 1, bit), c.want) << "bit " << c.bit << " s=" << c.s;
    }
}

TEST(ProbRefiner, MemoryIs66BytesPerContext) {
    const int64_t before = current_resources().memory.current_bytes;
    {
        ProbRefiner r(65536);
        EXPECT_EQ(current_resources().memory.current_bytes - before, 4325376);
    }
    EXPECT_EQ(current_resources().memory.current_bytes, before);
}

}  // namespace
