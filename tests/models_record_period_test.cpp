// SPDX-License-Identifier: LGPL-3.0-or-later
// Record length detection and record contexts of the record model.
#include "models/record_period_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "general_models_feed.h"
#include "primitives/logistic.h"

using namespace vorlix;

namespace {

using Feed = ModelFeed<RecordPeriodModel>;

// Filler bytes that never repeat often enough to look periodic: each value
// other than `avoid` comes at most four times in the first 1020 bytes.
struct Filler {
    uint32_t n = 0;
    uint8_t avoid;
    uint8_t next() {
        uint8_t v = uint8_t(n++ % 255);
        return v >= avoid ? uint8_t(v + 1) : v;
    }
};

TEST(RecordPeriodModel, LongRecordsConfirmedAtWrongStartOrSwitchedEarly) {
    Feed feed;
    Filler filler{0, 0x7E};
    for (int32_t record = 0; record < 21; ++record) {
        feed.byte(0x7E);
        // The fifth start (record 4) is the first to confirm 40 and it
        // replaces candidate A; the 16th confirmation (record 19) switches.
        int32_t confirmations = record < 4 ? 0 : record - 3;
        if (confirmations <= 15) {
            EXPECT_EQ(feed->record_length, 2) << record;
            EXPECT_EQ(feed->a.length, confirmations ? 40 : 3) << record;
            EXPECT_EQ(feed->a.count, confirmations) << record;
            // With the starting length 2 the position in the record alternates.
            EXPECT_EQ(feed->contexts[11], uint32_t(feed.coded.byte_count % 2) | 2u << 12);
        } else {
            EXPECT_EQ(feed->record_length, 40) << record;
            EXPECT_EQ(feed->a.length, 40);
            EXPECT_EQ(feed->a.count, record - 19);
            EXPECT_EQ(feed->b.length, 4);
            EXPECT_EQ(feed->b.count, 0);
        }
        for (int i = 0; i < 39; ++i) feed.byte(filler.next());
    }
    // The column contexts now use the bytes 40 and 80 back.
    feed.byte(0x7E);
    uint32_t back40 = feed.coded.back(40), back80 = feed.coded.back(80);
    uint32_t k = uint32_t(feed.coded.byte_count % 40);
    EXPECT_EQ(feed->contexts[2], back80 << 18 | back40 << 10 | 40u);
    EXPECT_EQ(feed->contexts[8], 0x7Eu << 8 | back40);
    EXPECT_EQ(feed->contexts[9], 40u | back40 << 10 | k << 18);
    EXPECT_EQ(feed->contexts[11], k | 40u << 12);
}

TEST(RecordPeriodModel, ShortPeriodConfirmedWithoutSevenOccurrences) {
    Feed feed;
    Filler filler{0, 0x55};
    // 0x55 every 4 bytes; r = 4 is candidate B's length from the start.
    for (int32_t occurrence = 0; occurrence < 9; ++occurrence) {
        for (int i = 0; i < 3; ++i) feed.byte(filler.next());
        feed.byte(0x55);
        EXPECT_EQ(feed->b.count, occurrence < 6 ? 0 : occurrence - 5) << occurrence;
    }
    EXPECT_EQ(feed->a.count, 0);
}

TEST(RecordPeriodModel, WrongDistanceOfAFirstPairOrByte) {
    Feed feed;
    Filler filler{0, 0xF0};
    for (int i = 0; i < 1000 - 1; ++i) feed.byte(filler.next());
    // Byte 999 is a value never seen before, so both its byte and its pair are new.
    feed.byte(0xF0);
    ASSERT_EQ(feed.coded.byte_count, 1000);
    uint32_t w = feed.coded.last_bytes & 0xFFFF;
    EXPECT_EQ(feed->contexts[1], w << 9 | 159u >> 2);  // Log2Table[1000] = 159
    EXPECT_EQ(feed->contexts[0], 0xF0u << 8 | 63u);
    EXPECT_EQ(feed->contexts[6], 0xF0u << 8 | 255u);
    // Its next occurrence is 9 bytes later: r/4 in slot 0 of R1, r in slot 0 of R3.
    for (uint8_t c = 1; c <= 8; ++c) feed.byte(c);
    feed.byte(0xF0);
    EXPECT_EQ(feed->contexts[0], 0xF0u << 8 | 2u);
    EXPECT_EQ(feed->contexts[6], 0xF0u << 8 | 9u);
}

}  // namespace
