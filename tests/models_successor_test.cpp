// SPDX-License-Identifier: LGPL-3.0-or-later
// Followers of bytes and pairs, and the successor contexts built from them.
#include "models/successor_model.h"

#include <gtest/gtest.h>

#include "general_models_feed.h"

using namespace vorlix;

namespace {

using Feed = ModelFeed<SuccessorModel>;

TEST(SuccessorModel, FollowersRecordedForTheWrongByteOrTooLate) {
    Feed feed;
    feed.bytes("a");
    // At the start the contexts hold only the bytes themselves.
    EXPECT_EQ(feed->contexts[2], uint32_t('a'));
    EXPECT_EQ(feed->contexts[5], uint32_t('a'));
    feed.bytes("b");
    EXPECT_EQ(feed->contexts[2], uint32_t('b'));
    EXPECT_EQ(feed->contexts[5], uint32_t('a') << 8 | 'b');
    feed.bytes("a");
    EXPECT_EQ(feed->followers1[uint8_t('a')], uint32_t('b'));
    // d = the byte that followed the earlier a, then a itself.
    EXPECT_EQ(feed->contexts[2], uint32_t('b') << 8 | 'a');
    EXPECT_EQ(feed->contexts[0], uint32_t('b') << 8 | 'a');
    EXPECT_EQ(feed->contexts[3], uint32_t('b') << 8);
    feed.bytes("c");
    EXPECT_EQ(feed->followers1[uint8_t('a')], uint32_t('b') << 8 | 'c');
    EXPECT_EQ(feed->followers2['b' * 256 + 'a'], uint32_t('c'));
}

TEST(SuccessorModel, OldestFollowersDropOutOrPairsMixedUp) {
    Feed feed;
    feed.bytes("x1x2x3x4x5x");
    // Four followers kept for x, newest lowest; d takes the three newest and x.
    EXPECT_EQ(feed->followers1[uint8_t('x')], uint32_t('2') << 24 | '3' << 16 | '4' << 8 | '5');
    EXPECT_EQ(feed->contexts[2], uint32_t('3') << 24 | '4' << 16 | '5' << 8 | 'x');
    EXPECT_EQ(feed->contexts[1], uint32_t('4') << 16 | '5' << 8 | 'x');
    feed.bytes("qrsqrt");
    // Two followers kept for the pair (q, r), newest lowest.
    EXPECT_EQ(feed->followers2['q' * 256 + 'r'], uint32_t('s') << 8 | 't');
    feed.bytes("qr");
    EXPECT_EQ(feed->contexts[5], uint32_t('s') << 24 | 't' << 16 | 'q' << 8 | 'r');
    EXPECT_EQ(feed->contexts[4], uint32_t('t') << 16 | 'q' << 8 | 'r');
}

TEST(SuccessorModel, DoubledByteMissesTheSuccessorJustRecorded) {
    Feed feed;
    feed.bytes("zz");
    EXPECT_EQ(feed->contexts[2], uint32_t('z') << 8 | 'z');
    feed.bytes("z");
    // The pair (z, z) has just been followed by z.
    EXPECT_EQ(feed->contexts[5], uint32_t('z') << 16 | 'z' << 8 | 'z');
}

}  // namespace
