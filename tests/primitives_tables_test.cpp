// SPDX-License-Identifier: LGPL-3.0-or-later
// Logistic, logit, log2 and random tables; the bit-history machine and state maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "primitives/bit_history.h"
#include "primitives/logistic.h"
#include "primitives/random_sequence.h"
#include "primitives/state_prob_map.h"

using namespace vorlix;

namespace {

// Checks the lookup tables and the small stateful objects against worked values, and then against
// rules that hold over a whole range, such as never decreasing. The bit-history table is also
// walked as a graph from state 0. The position of a random sequence counts its draws, which shows
// whether a state step used one. StateProbMap trains the entry of its previous look-up on the next
// call, so expected numbers lag by one call.
TEST(Logistic, WorkedValuesBoundsAndInterpolation) {
    const struct {
        int32_t x, p;
    } cases[] = {{-2047, 1}, {0, 2047},    {2047, 4094},    {2048, 4095}, {-2048, 0},
                 {128, 2549}, {-1, 2043}, {1 << 30, 4095}, {-(1 << 30), 0}};
    for (auto c : cases) EXPECT_EQ(logistic(c.x), c.p) << "x=" << c.x;
    for (int32_t x = -2046; x <= 2047; ++x) ASSERT_LE(logistic(x - 1), logistic(x)) << "x=" << x;
}

// logit returns the smallest x that reaches a probability. Many x share one near the ends:
// logit(4094) is 1984 although logistic(2047) is 4094 too, so an exact inverse is required only
// where logistic has just risen.
TEST(Logit, WorkedValuesAndInverseOfLogistic) {
    const struct {
        int32_t p, x;
    } cases[] = {{0, -2047}, {1, -2047}, {2, -1984}, {2047, 0}, {2048, 1}, {4094, 1984}, {4095, 2047}};
    for (auto c : cases) EXPECT_EQ(logit(c.p), c.x) << "p=" << c.p;
    for (int32_t x = -2047; x <= 2047; ++x) {
        ASSERT_LE(logit(logistic(x)), x) << "x=" << x;
        if (x > -2047 && logistic(x) > logistic(x - 1)) {
            ASSERT_EQ(logit(logistic(x)), x) << "x=" << x;
        }
    }
}

// The cases fit 16 * log2(n) rounded down: 3 gives 25.4 and so 25. Zero has no logarithm and its
// entry is 0.
TEST(Log2Table, WorkedValuesAndNonDecreasing) {
    const struct {
        int32_t n, v;
    } cases[] = {{0, 0},    {1, 0},     {2, 16},     {3, 25},     {4, 32},
                 {16, 64}, {256, 128}, {1000, 159}, {4096, 192}, {65535, 255}};
    for (auto c : cases) EXPECT_EQ(log2_table[c.n], c.v) << "n=" << c.n;
    for (int32_t n = 2; n < 65536; ++n) ASSERT_LE(log2_table[n - 1], log2_table[n]) << n;
}

// The logit and log2 tables are constants of the program; the objects each
// coding makes note their bytes.
TEST(StartupTables, MemoryCountedPerObject) {
    const int64_t before = current_resources().memory.current_bytes;
    {
        RandomSequence r;
        // The sequence holds 64 values of 4 bytes; its position is not counted.
        EXPECT_EQ(current_resources().memory.current_bytes - before, 256);
    }
    {
        StateProbMap m;
        EXPECT_EQ(current_resources().memory.current_bytes - before, 512);
    }
    EXPECT_EQ(current_resources().memory.current_bytes, before);
}

TEST(RandomSequence, FreshSequenceStartsWithKnownValues) {
    RandomSequence r;
    EXPECT_EQ(r.next(), 2423102128u);
    EXPECT_EQ(r.next(), 4176306563u);
    EXPECT_EQ(r.next(), 2472776840u);
    EXPECT_EQ(r.position, 3);
}

TEST(BitHistory, NextStateEdges) {
    EXPECT_EQ(next_state(0, 0), 1);
    EXPECT_EQ(next_state(0, 1), 2);
    EXPECT_EQ(next_state(249, 0), 249);
    EXPECT_EQ(next_state(252, 1), 252);
    for (int s = 253; s < 256; ++s)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(bit_history_table[s][j], 0) << s;
}

// Structural facts of the table that a mis-copied row would break.
TEST(BitHistory, TableShapeMatchesItsDescription) {
    std::vector<bool> reached(256, false);
    std::vector<int> todo = {0};
    reached[0] = true;
    while (!todo.empty()) {
        int s = todo.back();
        todo.pop_back();
        for (int b = 0; b < 2; ++b) {
            int t = next_state(uint8_t(s), b);
            // A state is marked when it is queued, so it is queued once at most and the walk ends
            // despite states that lead to themselves, such as 249.
            if (!reached[t]) reached[t] = true, todo.push_back(t);
        }
    }
    for (int s = 0; s < 256; ++s) {
        bool never = s == 145 || s == 146 || s >= 253;
        EXPECT_EQ(reached[s], !never) << "state " << s;
    }
    for (int s = 0; s < 253; ++s) {
        int z = state_zeros(uint8_t(s)), o = state_ones(uint8_t(s));
        EXPECT_LE(std::max(z, o), 41) << s;
        if (std::max(z, o) > 20) {
            EXPECT_LE(std::min(z, o), 1) << s;
        }
    }
    // next_state_random may answer with the state four lower instead of one of these, so the two
    // must differ by exactly one in the larger count and agree in the other.
    for (int s = 204; s <= 252; ++s) {
        int z = state_zeros(uint8_t(s)), o = state_ones(uint8_t(s));
        int z4 = state_zeros(uint8_t(s - 4)), o4 = state_ones(uint8_t(s - 4));
        if (z > o) {
            EXPECT_TRUE(z4 == z - 1 && o4 == o) << s;
        } else {
            EXPECT_TRUE(o4 == o - 1 && z4 == z) << s;
        }
    }
}

TEST(BitHistory, RandomStepDrawsOnlyAbove203) {
    RandomSequence random_sequence;
    for (int s = 0; s < 256; ++s)
        for (int b = 0; b < 2; ++b) {
            uint8_t t = next_state(uint8_t(s), b);
            if (t > 203) continue;
            EXPECT_EQ(next_state_random(uint8_t(s), b, random_sequence), t);
        }
    // Steps that lead to state 203 or below have used no draw at all.
    EXPECT_EQ(random_sequence.position, 0);

    // 200 --1--> 204 (k = 31): the first value is even, so the step is taken;
    // the second is odd, so the history stays at 200.
    EXPECT_EQ(next_state_random(200, 1, random_sequence), 204);
    EXPECT_EQ(next_state_random(200, 1, random_sequence), 200);
    EXPECT_EQ(random_sequence.position, 2);
    // 249 --0--> 249 (k = 25): taken only when the low 7 bits of the draw are 0.
    for (int i = 0; i < 50; ++i) {
        // A copy of the sequence reveals the coming draw without advancing the one under test.
        RandomSequence peek;
        for (int k = 0; k < 64; ++k) peek.values[k] = random_sequence.values[k];
        peek.position = random_sequence.position;
        uint32_t r = peek.next();
        EXPECT_EQ(next_state_random(249, 0, random_sequence), (r & 127) == 0 ? 249 : 245);
    }
}

TEST(StateProbMap, InitialEntries) {
    StateProbMap m;
    const struct {
        int s, p;
    } cases[] = {{0, 32768}, {1, 992}, {2, 64543}, {4, 32768}, {253, 32768}};
    for (auto c : cases) EXPECT_EQ(m.probs[c.s], c.p) << "state " << c.s;
    int lo = 65535, hi = 0;
    for (int s = 0; s < 256; ++s) lo = std::min<int>(lo, m.probs[s]), hi = std::max<int>(hi, m.probs[s]);
    // The two extremes add up to 65535, as do the entries of states 1 and 2, 992 + 64543.
    EXPECT_EQ(lo, 24);
    EXPECT_EQ(hi, 65511);
}

TEST(StateProbMap, TrainsThePreviousEntryWithTheGivenBit) {
    StateProbMap m;
    // Training comes before the look-up, so the result already includes the step: 32768 + ((65536
    // - 32768 + 128) >> 8) = 32768 + 128.
    EXPECT_EQ(m.predict(0, 1), 32896);  // first call trains entry 0 with bit 1
    EXPECT_EQ(m.predict(0, 1), 32896 + ((65536 - 32896 + 128) >> 8));
    // Training goes to the entry looked up before, not to the new one.
    EXPECT_EQ(m.predict(5, 1), 32768);
    EXPECT_EQ(m.probs[0], 33024 + ((65536 - 33024 + 128) >> 8));
    uint16_t e0 = m.probs[0];
    uint16_t e5 = m.probs[5];
    // This call trains entry 5 toward 0: (0 - 32768 + 128) >> 8 is -128, as the shift rounds down.
    m.predict(7, 0);
    EXPECT_EQ(m.probs[0], e0);
    EXPECT_EQ(m.probs[5], e5 + ((0 - e5 + 128) >> 8));
}

// The rounded step dies out near the ends: at 128 it is (0 - 128 + 128) >> 8 = 0, and at 65409 it
// is (127 + 128) >> 8 = 0. Entries that begin outside these limits stay where they are.
TEST(StateProbMap, TrainingLimitsAre128And65409) {
    StateProbMap init, zeros, ones;
    for (int s = 0; s < 256; ++s) {
        for (int i = 0; i < 4000; ++i) zeros.predict(s, 0), ones.predict(s, 1);
    }
    // A call trains the entry looked up before it, so state 255 needs one more call for its last
    // step.
    zeros.predict(0, 0);
    ones.predict(0, 1);
    for (int s = 0; s < 256; ++s) {
        EXPECT_EQ(zeros.probs[s], std::min<int>(init.probs[s], 128)) << s;
        EXPECT_EQ(ones.probs[s], std::max<int>(init.probs[s], 65409)) << s;
    }
}

}  // namespace
