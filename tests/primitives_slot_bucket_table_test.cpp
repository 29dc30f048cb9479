// SPDX-License-Identifier: LGPL-3.0-or-later
// Bucket look-up: claiming, move-to-front and which slot a miss replaces.
#include <gtest/gtest.h>

#include <vector>

#include "primitives/slot_bucket_table.h"

using namespace vorlix;

namespace {

// Hashes whose bucket is 0 in a table of 8 slots, with distinct checks.
uint32_t hash_with_check(uint16_t c) { return uint32_t(c) << 16; }

// A slot starts with its 16-bit check, low byte first; byte 2 is the use byte, and 0 there marks a
// free slot.
std::vector<int> use_bytes(SlotBucketTable<4>& t) {
    uint8_t* b = t.bucket(0);
    std::vector<int> v;
    for (int i = 0; i < 8; ++i) v.push_back(b[i * 4 + 2]);
    return v;
}

// The checks are 1 to 8, so a look-up of 0x1234 must miss, and no use byte in the cases is 0, so
// no slot is free to claim.
void fill(SlotBucketTable<4>& t, const std::vector<int>& uses) {
    uint8_t* b = t.bucket(0);
    for (int i = 0; i < 8; ++i) {
        b[i * 4] = uint8_t(i + 1);
        b[i * 4 + 1] = 0;
        b[i * 4 + 2] = uint8_t(uses[i]);
        b[i * 4 + 3] = uint8_t(0xA0 + i);
    }
}

TEST(SlotBucketTable, MissReplacesLessUsedOfTheLastTwoSlots) {
    struct Case {
        std::vector<int> uses;
        int victim;
    } cases[] = {
        {{5, 9, 4, 7, 3, 8, 2, 6}, 6},
        {{5, 9, 4, 7, 3, 8, 6, 2}, 7},
        {{5, 9, 4, 7, 3, 8, 4, 4}, 7},
    };
    // Only slots 6 and 7 compete, and a tie goes to slot 7. In the third case slot 4 has a use of
    // 3, lower than either, and still survives.
    for (const Case& c : cases) {
        SlotBucketTable<4> t(8);
        fill(t, c.uses);
        uint8_t* front = t.find(hash_with_check(0x1234));
        EXPECT_EQ(SlotBucketTable<4>::check(front), 0x1234);
        EXPECT_EQ(front[2], 0);
        EXPECT_EQ(front[3], 0);
        // The new slot comes first with use 0 and the survivors keep their order: the first case
        // gives 0, 5, 9, 4, 7, 3, 8, 6.
        std::vector<int> want = {0};
        for (int i = 0; i < 8; ++i)
            if (i != c.victim) want.push_back(c.uses[i]);
        want.resize(8);
        EXPECT_EQ(use_bytes(t), want);
    }
}

TEST(SlotBucketTable, HitMovesSlotToFrontAndKeepsLaterSlots) {
    SlotBucketTable<9> t(64);
    uint8_t* b = t.bucket(0);
    for (int i = 0; i < 8; ++i) {
        b[i * 9] = uint8_t(i + 1);
        b[i * 9 + 2] = uint8_t(10 + i);
    }
    uint8_t* front = t.find(hash_with_check(4));  // check 4 sits in slot 3
    EXPECT_EQ(front, b);
    int order[8];
    for (int i = 0; i < 8; ++i) order[i] = b[i * 9 + 2];
    // Slots 0 to 2 move back by one to make room for slot 3, while slots 4 to 7 stay put.
    int want[8] = {13, 10, 11, 12, 14, 15, 16, 17};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(order[i], want[i]) << i;
}

TEST(SlotBucketTable, FreeSlotIsClaimedInPlace) {
    SlotBucketTable<4> t(8);
    uint8_t* b = t.bucket(0);
    b[2] = 3;  // slot 0 in use with check 0
    uint8_t* front = t.find(hash_with_check(0x77));
    // Slot 1 was free: it took the check and moved to the front.
    EXPECT_EQ(SlotBucketTable<4>::check(front), 0x77);
    // The former slot 0, with use 3 and check 0, has moved back to slot 1, which starts at byte 4.
    EXPECT_EQ(b[4 + 2], 3);
    EXPECT_EQ(SlotBucketTable<4>::check(b + 4), 0);
}

TEST(SlotBucketTable, CountsItsStorageWithAlignment) {
    int64_t before = current_resources().memory.current_bytes;
    {
        SlotBucketTable<9> t(1024);
        EXPECT_EQ(current_resources().memory.current_bytes - before, 1024 * 9 + 64);
    }
    EXPECT_EQ(current_resources().memory.current_bytes, before);
}

}  // namespace
