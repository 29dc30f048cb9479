// SPDX-License-Identifier: LGPL-3.0-or-later
// The orchestrator's run tables: run counting, replacement in a full bucket, run inputs.
#include <gtest/gtest.h>

#include <vector>

#include "models/byte_run_table.h"
#include "primitives/logistic.h"

using namespace vorlix;

namespace {

// Hashes that all fall into bucket 0 of a table of 16384 slots, with check k.
uint32_t hash_in_bucket0(uint16_t k) { return uint32_t(k) << 16; }

// Codes the context x followed by c, as at a byte boundary of the orchestrator
// (update for the previous context, then look up the next one).
void follow(ByteRunTable& t, uint32_t x, uint8_t c) {
    t.look_up(x);
    t.update(c);
}

struct SlotView {
    int check, run_count, run_byte;
};

std::vector<SlotView> bucket0(ByteRunTable& t) {
    std::vector<SlotView> v;
    uint8_t* b = t.slots.bucket(0);
    for (int i = 0; i < 8; ++i) v.push_back({b[i * 4] | b[i * 4 + 1] << 8, b[i * 4 + 2], b[i * 4 + 3]});
    return v;
}

TEST(ByteRunTable, RunCountStopsAt255AndRestartsOnAnotherByte) {
    ByteRunTable t(16384);
    uint32_t x = hash_in_bucket0(7);
    for (int i = 0; i < 300; ++i) follow(t, x, 'e');
    EXPECT_EQ(t.run_count(), 255);
    EXPECT_EQ(t.run_byte(), 'e');
    follow(t, x, 'f');
    EXPECT_EQ(t.run_count(), 1);
    EXPECT_EQ(t.run_byte(), 'f');
    follow(t, x, 'f');
    EXPECT_EQ(t.run_count(), 2);
}

TEST(ByteRunTable, FreshTableStartsOnSlotZeroOfBucketZero) {
    ByteRunTable t(16384);
    EXPECT_EQ(t.current_slot, t.slots.bucket(0));
    // The first update lands there, before any look-up.
    t.update('q');
    EXPECT_EQ(bucket0(t)[0].run_count, 1);
    EXPECT_EQ(bucket0(t)[0].run_byte, 'q');
}

TEST(ByteRunTable, FullBucketReplacesTheShorterRunOfSlotsSixAndSeven) {
    struct Case {
        std::vector<int> counts;  // run counts of slots 0..7
        int evicted;
    } cases[] = {
        {{5, 9, 4, 7, 3, 8, 2, 6}, 6},
        {{5, 9, 4, 7, 3, 8, 6, 2}, 7},
        {{5, 9, 4, 7, 3, 8, 6, 6}, 7},
    };
    for (const Case& c : cases) {
        ByteRunTable t(16384);
        // Contexts coded from slot 7's to slot 0's; each new context is
        // moved to the front, so the last one coded ends in slot 0.
        for (int slot = 7; slot >= 0; --slot)
            for (int n = 0; n < c.counts[slot]; ++n) follow(t, hash_in_bucket0(uint16_t(100 + slot)), uint8_t('a' + slot));
        std::vector<SlotView> before = bucket0(t);
        for (int slot = 0; slot < 8; ++slot) {
            ASSERT_EQ(before[slot].check, 100 + slot);
            ASSERT_EQ(before[slot].run_count, c.counts[slot]);
        }

        t.look_up(hash_in_bucket0(999));
        std::vector<SlotView> after = bucket0(t);
        EXPECT_EQ(after[0].check, 999);
        EXPECT_EQ(after[0].run_count, 0);
        EXPECT_EQ(after[0].run_byte, 0);
        EXPECT_EQ(t.current_slot, t.slots.bucket(0));
        std::vector<int> kept;
        for (int i = 1; i < 8; ++i) kept.push_back(after[i].check - 100);
        std::vector<int> want;
        for (int slot = 0; slot < 8; ++slot)
            if (slot != c.evicted) want.push_back(slot);
        EXPECT_EQ(kept, want) << "evicted " << c.evicted;
        // Run counts and bytes travel with their slots.
        for (int i = 1; i < 8; ++i) EXPECT_EQ(after[i].run_byte, 'a' + after[i].check - 100);
    }
}

TEST(ByteRunTable, HitKeepsTheRunOfItsContext) {
    ByteRunTable t(16384);
    follow(t, hash_in_bucket0(1), 'x');
    follow(t, hash_in_bucket0(1), 'x');
    follow(t, hash_in_bucket0(2), 'y');
    t.look_up(hash_in_bucket0(1));
    EXPECT_EQ(t.run_count(), 2);
    EXPECT_EQ(t.run_byte(), 'x');
    EXPECT_EQ(bucket0(t)[1].check, 2);
}

TEST(ByteRunTable, InputFollowsRunByteWhileBitsAgree) {
    ByteRunTable t(16384);
    for (int i = 0; i < 3; ++i) follow(t, hash_in_bucket0(5), 0x41);  // 0100 0001, count 3
    const int32_t strength = 8 * log2_table[4];
    struct Case {
        int32_t b, c0;
        int32_t want;
    } cases[] = {
        {0, 1, -strength},            // bit 7 of 0x41 is 0
        {1, 2, +strength},            // after 0: bit 6 is 1
        {1, 3, 0},                    // after 1: disagrees
        {7, 0xA0, +strength},         // 1 0100000: last bit 1
        {7, 0xA1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(t.input(c.c0, c.b), c.want) << c.b << " " << c.c0;

    ByteRunTable fresh(16384);
    EXPECT_EQ(fresh.input(1, 0), 0);  // an empty run says nothing
}

TEST(ByteRunTable, CountsItsSlotsWithAlignment) {
    int64_t before = current_resources().memory.current_bytes;
    {
        ByteRunTable t(0x4000 << 2);
        EXPECT_EQ(current_resources().memory.current_bytes - before, (0x10000 << 2) + 64);
    }
    EXPECT_EQ(current_resources().memory.current_bytes, before);
}

}  // namespace
