// SPDX-License-Identifier: LGPL-3.0-or-later
// The refinement chain: contexts and inputs of the seven refiners, the average and the extremes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "coded_stream.h"
#include "coder/bit_predictor.h"
#include "primitives/logistic.h"

using namespace vorlix;

namespace {

// Sets the partial byte and the last three bytes seen by the chain.
void set_state(CodingState& s, int32_t c0, int32_t c1, int32_t c2, int32_t c3, int32_t bit) {
    s.partial_byte = c0;
    s.history.store(s.byte_count - 1, uint8_t(c1));
    s.history.store(s.byte_count - 2, uint8_t(c2));
    s.history.store(s.byte_count - 3, uint8_t(c3));
    s.last_bit = bit;
}

TEST(BitPredictor, FirstPredictionIs2048AndConstructionBuildsNothing) {
    FreshStream stream(1 << 16);
    int64_t before = current_resources().memory.current_bytes;
    BitPredictor p(stream.coded, stream.random, 5);
    EXPECT_EQ(p.p, 2048);
    EXPECT_EQ(current_resources().memory.current_bytes, before);
}

TEST(RefinementChain, CountsSevenRefinersOfTheirOwn) {
    int64_t before = current_resources().memory.current_bytes;
    RefinementChain chain;
    EXPECT_EQ(current_resources().memory.current_bytes - before, 256 * 33 * 2 + 6 * 4325376);
}

TEST(RefinementChain, ReachesBothExtremesWithoutClamping) {
    struct Case {
        int32_t pr, bit, want;
    } cases[] = {{4095, 1, 4095}, {0, 0, 0}};
    for (const Case& c : cases) {
        FreshStream stream(1 << 16);
        stream.coded.byte_count = 3;
        RefinementChain chain;
        int32_t p = -1;
        for (int i = 0; i < 3000; ++i) {
            set_state(stream.coded, 0x9B, 'x', 'y', 'z', c.bit);
            p = chain.refine(c.pr, stream.coded, RefinementChain::contexts_of(stream.coded));
        }
        EXPECT_EQ(p, c.want);
        for (int k = 0; k < 7; ++k) EXPECT_EQ(chain.outputs[k], c.want) << "refiner " << k + 1;
    }
}

// Each refiner must be asked exactly once per bit, with its own table, its
// own context and the right input; compared with seven lone refiners.
TEST(RefinementChain, EachRefinerSeesItsOwnContextAndInput) {
    FreshStream stream(1 << 16);
    stream.coded.byte_count = 100;
    RefinementChain chain;
    ProbRefiner lone[7] = {ProbRefiner(256),   ProbRefiner(65536), ProbRefiner(65536), ProbRefiner(65536),
                           ProbRefiner(65536), ProbRefiner(65536), ProbRefiner(65536)};
    std::mt19937 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        // Few distinct byte values, so contexts recur and tables learn.
        int32_t bits = int32_t(rng() % 8);
        int32_t c0 = (1 << bits) | int32_t(rng() % (1u << bits));
        int32_t c1 = "etaoin"[rng() % 6], c2 = "etaoin"[rng() % 6], c3 = "etaoin"[rng() % 6];
        int32_t pr = int32_t(rng() % 4096);
        const int32_t bit = int32_t(rng() % 4 != 0);
        set_state(stream.coded, c0, c1, c2, c3, bit);
        int32_t p = chain.refine(pr, stream.coded, RefinementChain::contexts_of(stream.coded));

        int32_t ctx2 = c0 + 256 * c1;
        int32_t ctx3 = int32_t((combine_hash(c1, c2) & 0xFFFF) ^ uint32_t(c0));
        int32_t ctx4 = int32_t((combine_hash(c1, c2, c3) & 0xFFFF) ^ uint32_t(c0));
        int32_t s = logit(pr);
        int32_t want[7];
        want[0] = lone[0].refine(s, c0, bit);
        want[1] = lone[1].refine(s, ctx2, bit);
        want[2] = lone[2].refine(s, ctx3, bit);
        want[3] = lone[3].refine(s, ctx4, bit);
        int32_t s1 = logit(want[0]);
        want[4] = lone[4].refine(s1, ctx2, bit);
        want[5] = lone[5].refine(s1, ctx3, bit);
        want[6] = lone[6].refine(s1, ctx4, bit);
        for (int k = 0; k < 7; ++k) ASSERT_EQ(chain.outputs[k], want[k]) << "refiner " << k + 1 << " bit " << i;
        // Two rounded averages of four, then their rounded mean.
        int32_t a = (pr + want[1] + want[2] + want[3] + 2) >> 2;
        int32_t b = (want[0] + want[4] + want[5] + want[6] + 2) >> 2;
        ASSERT_EQ(p, (a + b + 1) >> 1) << "bit " << i;
    }
}

}  // namespace
