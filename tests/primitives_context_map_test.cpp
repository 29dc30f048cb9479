// SPDX-License-Identifier: LGPL-3.0-or-later
// Hashed context map: run information, first-seen and pre-filled contexts,
// unset contexts, bucket replacement and memory.
#include <gtest/gtest.h>

#include <vector>

#include "primitives/bit_history.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic.h"
#include "primitives/logistic_mixer.h"
#include "primitives/random_sequence.h"

using namespace vorlix;

namespace {

// Feeds whole bytes through a map, one predict_into per bit, as the coder does.
struct Feeder {
    RandomSequence random;
    HashedContextMap map;
    LogisticMixer mixer;
    int32_t partial = 1, bit_index = 0, last_byte = 0, bit = 0;

    Feeder(int64_t size, int32_t contexts) : map(size, contexts, random), mixer(6 * contexts, 1, 1, 0) {}

    // One bit: returns the map's count; the added inputs stay in `mixer`.
    int32_t step(int32_t next_bit) {
        mixer.learn(bit);
        int32_t n = map.predict_into(mixer, partial, bit_index, last_byte, bit);
        bit = next_bit;
        partial = partial * 2 + bit;
        bit_index = (bit_index + 1) & 7;
        if (partial >= 256) last_byte = partial - 256, partial = 1;
        return n;
    }
    // A whole byte under the given contexts; returns the count of every bit.
    std::vector<int32_t> byte(uint8_t c, const std::vector<uint32_t>& contexts) {
        for (uint32_t h : contexts) map.set_context(h);
        std::vector<int32_t> counts;
        for (int i = 7; i >= 0; --i) counts.push_back(step((c >> i) & 1));
        return counts;
    }
    // Sets the contexts and runs only the bit-0 call of the next byte.
    int32_t start_byte(const std::vector<uint32_t>& contexts) {
        for (uint32_t h : contexts) map.set_context(h);
        return step(0);
    }
};

const uint32_t kContext = 0x2468ACE1u;

TEST(HashedContextMap, RunInputFollowsTheRunByteAndItsCount) {
    // Three times 0x41, then at each bit of a fourth 0x43 the run byte 0x41
    // (count 6, Log2Table[7] << 3 = 352) predicts until bit 1 disagrees.
    Feeder f(1 << 16, 1);
    for (int k = 0; k < 3; ++k) f.byte(0x41, {kContext});
    f.map.set_context(kContext);
    const int32_t want[8] = {-352, 352, -352, -352, -352, -352, -352, 0};
    for (int i = 0; i < 8; ++i) {
        f.step((0x43 >> (7 - i)) & 1);
        EXPECT_EQ(f.mixer.input(0), want[i]) << "bit_index " << i;
    }

    // A different byte makes the count odd (1), a repetition of it adds 2:
    // 0x43 once more gives count 3, Log2Table[4] << 2 = 128.
    f.byte(0x43, {kContext});
    f.start_byte({kContext});
    EXPECT_EQ(f.mixer.input(0), -128);
}

TEST(HashedContextMap, FirstSeenContextHasNoRunInputAndStateZeroInputs) {
    Feeder f(1 << 16, 1);
    std::vector<int32_t> counts = f.byte(0x5A, {kContext});
    for (int i = 0; i < 8; ++i) EXPECT_EQ(counts[i], 0) << "bit_index " << i;
    // The last bit of that byte (bit_index 7) came from no history: state 0.
    EXPECT_EQ(f.mixer.input_count(), 6);
    EXPECT_EQ(f.mixer.input(0), 0);
    const int32_t st = f.mixer.input(1), two_h = f.mixer.input(2);
    EXPECT_EQ(f.mixer.input(3), 0);      // st * (z - o), z = o = 1
    EXPECT_EQ(f.mixer.input(4), two_h);  // h - (255 - h)
    EXPECT_EQ(f.mixer.input(5), two_h);
    // Every call used state 0, so the map's entry 0 was trained with each bit.
    StateProbMap same;
    int32_t p = same.predict(0, 0);
    for (int i = 7; i >= 1; --i) p = same.predict(0, (0x5A >> i) & 1);
    EXPECT_EQ(st, logit(p >> 4) >> 2);
    EXPECT_EQ(two_h, 2 * (p >> 8) - 255);
}

TEST(HashedContextMap, ContextCompletedOnceHasItsLaterGroupsPreFilled) {
    Feeder f(1 << 16, 1);
    f.byte(0x41, {kContext});
    // Bits 7, 6 differ, so this byte builds no histories for the groups of 0x41.
    f.byte(0xC1, {kContext});
    // Run count 2 with run byte 0x41: bits 5..0 of 0x41 get histories now.
    std::vector<int32_t> counts = f.byte(0x41, {kContext});
    for (int i = 0; i < 8; ++i) EXPECT_EQ(counts[i], 1) << "bit_index " << i;
    // Bit 0 of 0x41 is 1: its pre-filled history is state 2 (one 1 seen),
    // so z = 1, o = 0.
    const int32_t st = f.mixer.input(1);
    EXPECT_GT(st, 0);
    EXPECT_EQ(f.mixer.input(3), st);

    // A byte that leaves the run byte's path at bit 5 finds pre-filled
    // histories only up to that bit.
    Feeder g(1 << 16, 1);
    g.byte(0x41, {kContext});
    g.byte(0xC1, {kContext});
    counts = g.byte(0x61, {kContext});
    const int32_t want[8] = {1, 1, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(counts[i], want[i]) << "bit_index " << i;
}

TEST(HashedContextMap, OnlyTheContextsSetForTheByteAreProcessed) {
    const std::vector<uint32_t> abc = {11, 22, 33}, ab = {11, 22};
    Feeder three(1 << 16, 3), two(1 << 16, 2);
    three.byte(0x30, abc);
    two.byte(0x30, ab);
    for (uint8_t c : {0x31, 0x32, 0x30}) {
        three.map.set_context(ab[0]), three.map.set_context(ab[1]);
        two.map.set_context(ab[0]), two.map.set_context(ab[1]);
        for (int i = 7; i >= 0; --i) {
            int32_t n3 = three.step((c >> i) & 1), n2 = two.step((c >> i) & 1);
            EXPECT_EQ(n3, n2);
            ASSERT_EQ(three.mixer.input_count(), 12);
            for (int k = 0; k < 12; ++k) ASSERT_EQ(three.mixer.input(k), two.mixer.input(k)) << k;
        }
    }
}

TEST(HashedContextMap, NoContextAfterBit7GivesNothing) {
    Feeder f(1 << 16, 2);
    f.byte(0x10, {5, 6});
    f.byte(0x10, {5, 6});
    EXPECT_EQ(f.start_byte({}), 0);
    EXPECT_EQ(f.mixer.input_count(), 0);
    // The next byte boundary with contexts works again.
    f.step(0), f.step(0), f.step(0), f.step(1), f.step(0), f.step(0), f.step(0);
    EXPECT_EQ(f.start_byte({5, 6}), 2);
    EXPECT_EQ(f.mixer.input_count(), 12);
}

// The context value of set_context decides the bucket ((value + partial_byte)
// masked) and the check (its top 16 bits) of the byte's first slot.
TEST(HashedContextMap, ContextValueChoosesBucketAndCheck) {
    Feeder f(1024 * 64, 3);
    f.start_byte({0x2468ACE1u, 0x2468ACE1u, 7});
    const struct {
        int bucket;
        uint16_t check;
    } want[] = {{615, 0x5865}, {616, 0x257C}, {463, 0x57E7}};  // contexts 0, 1, 2
    for (auto w : want) {
        const HashedContextMap::Bucket& b = f.map.bucket_data()[w.bucket];
        EXPECT_EQ(b.check[b.recency & 15], w.check) << "bucket " << w.bucket;
    }
}

// Slot look-up in one bucket: hits, recency and which slot a miss replaces.
TEST(HashedContextMap, FindSlotEvictsTheLeastExperiencedOutsideTheTwoMostRecent) {
    struct Case {
        const char* what;
        uint8_t states[7];
        uint8_t recency;
        uint16_t key;
        int slot;
        uint8_t recency_after;
    } cases[] = {
        {"most recent two protected", {5, 3, 9, 2, 7, 1, 4}, 0x35, 99, 1, 0xF1},
        {"tie goes to the lowest slot", {6, 6, 6, 6, 6, 6, 6}, 0x10, 99, 2, 0xF2},
        {"only one recent slot known", {0, 8, 8, 8, 8, 8, 8}, 0xF0, 99, 1, 0xF1},
        {"hit on the most recent slot", {1, 1, 1, 1, 1, 1, 1}, 0x24, 0x104, 4, 0x24},
        {"hit elsewhere moves recency", {1, 1, 1, 1, 1, 1, 1}, 0x24, 0x106, 6, 0x46},
        {"hit in the first slot", {1, 1, 1, 1, 1, 1, 1}, 0x24, 0x100, 0, 0x40},
        {"hit in the middle slot", {1, 1, 1, 1, 1, 1, 1}, 0x24, 0x103, 3, 0x43},
        {"a check differing only in its top bit is no hit", {5, 3, 9, 2, 7, 1, 4}, 0x35, 0x8100, 1, 0xF1},
        {"recency and the first slot's byte are no check", {5, 3, 9, 2, 7, 1, 4}, 0x35, 0x0535, 1, 0xF1},
    };
    for (const Case& c : cases) {
        RandomSequence random;
        HashedContextMap map(64 * 4, 1, random);
        HashedContextMap::Bucket& b = map.bucket_data()[2];
        for (int j = 0; j < 7; ++j) {
            b.check[j] = uint16_t(0x100 + j);
            for (int x = 0; x < 7; ++x) b.slot[j][x] = uint8_t(c.states[j] + x);
        }
        b.recency = c.recency;
        uint8_t* got = map.find_slot(2, c.key);
        EXPECT_EQ(got, b.slot[c.slot]) << c.what;
        EXPECT_EQ(b.recency, c.recency_after) << c.what;
        EXPECT_EQ(b.check[c.slot], c.key) << c.what;
        const bool replaced = c.key < 0x100 || c.key > 0x106;  // no check value matches
        for (int j = 0; j < 7; ++j) {
            if (j != c.slot) {
                EXPECT_EQ(b.check[j], 0x100 + j) << c.what;
            }
            for (int x = 0; x < 7; ++x) {
                int want = (replaced && j == c.slot) ? 0 : c.states[j] + x;
                EXPECT_EQ(b.slot[j][x], want) << c.what << " slot " << j;
            }
        }
    }
}

TEST(HashedContextMap, FindSlotTakesTheFirstOfTwoEqualChecks) {
    RandomSequence random;
        HashedContextMap map(64 * 4, 1, random);
    HashedContextMap::Bucket& b = map.bucket_data()[1];
    for (int j = 0; j < 7; ++j) b.check[j] = uint16_t(0x200 + j);
    b.check[5] = b.check[2] = 0x777;
    b.recency = 0x10;
    EXPECT_EQ(map.find_slot(1, 0x777), b.slot[2]);
    EXPECT_EQ(b.recency, 0x02);
}

TEST(HashedContextMap, MemoryCounted) {
    RandomSequence random;
    const int64_t before = current_resources().memory.current_bytes;
    {
        HashedContextMap map(4096, 3, random);
        // buckets 4096 + 64, three references and a 4-byte hash per context,
        // one 512-byte state map per context
        const int64_t per_context = 3 * int64_t(sizeof(void*)) + 4 + 512;
        EXPECT_EQ(current_resources().memory.current_bytes - before, 4160 + 3 * per_context);
    }
    EXPECT_EQ(current_resources().memory.current_bytes, before);
}

}  // namespace
