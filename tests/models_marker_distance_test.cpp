// SPDX-License-Identifier: LGPL-3.0-or-later
// Distances to the last zero, space and line end in the distance model.
#include "models/marker_distance_model.h"

#include <gtest/gtest.h>

#include <string>

#include "general_models_feed.h"

using namespace vorlix;

namespace {

using Feed = ModelFeed<MarkerDistanceModel>;

uint32_t distance(Feed& feed, int slot) { return feed->contexts[slot] & 0xFF; }

TEST(MarkerDistanceModel, DistancesFromTheWrongMarkerOrUncapped) {
    Feed feed;
    feed.bytes("abc");
    EXPECT_EQ(distance(feed, 0), 3u);
    EXPECT_EQ(distance(feed, 1), 3u);
    feed.byte(0);
    EXPECT_EQ(feed->contexts[0], 0u);
    EXPECT_EQ(distance(feed, 1), 4u);
    feed.bytes(" x");
    EXPECT_EQ(feed->contexts[0], uint32_t('x') << 8 | 2u);
    EXPECT_EQ(feed->contexts[1], uint32_t('x') << 8 | 1u);

    // Each line end byte; the constant is added before the distance is ORed in.
    for (uint8_t end : {uint8_t(0x0A), uint8_t(0x0D), uint8_t(0xFF)}) {
        feed.bytes("pq");
        feed.byte(end);
        EXPECT_EQ(feed->contexts[2], ((uint32_t(end) << 8) + 234567u) | 0u) << int(end);
        feed.bytes("rstuvwxy");
        EXPECT_EQ(feed->contexts[2], ((uint32_t('y') << 8) + 234567u) | 8u) << int(end);
    }
    // 0x09 and 0x0C are no line ends.
    feed.byte(0x09);
    feed.byte(0x0C);
    EXPECT_EQ(feed->contexts[2], ((0x0Cu << 8) + 234567u) | 10u);

    feed.bytes(std::string(300, 'y'));
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(distance(feed, slot), 255u) << slot;
    EXPECT_EQ(feed->contexts[0], uint32_t('y') << 8 | 255u);
}

}  // namespace
