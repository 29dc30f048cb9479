// Distances to the last zero, space and line end in the distance model.
#include "models/marker_distance_model.h"

#include <gtest/gtest.h>

#include <string>

#include "general_models_feed.h"

namespace {

auto distance_model = [](LogisticMixer& m) {
    if (coding_state.bit_index == 0) MarkerDistanceModel::set_contexts();
    MarkerDistanceModel::predict(m);
};
using Feed = ModelFeed<decltype(distance_model)>;

const MarkerDistanceFields& f() { return MarkerDistanceModel::fields(); }

uint32_t distance(int slot) { return f().contexts[slot] & 0xFF; }

TEST(MarkerDistanceModel, DistancesFromTheWrongMarkerOrUncapped) {
    in_fresh_process([] {
        Feed feed(distance_model);
        feed.bytes("abc");
        EXPECT_EQ(distance(0), 3u);
        EXPECT_EQ(distance(1), 3u);
        feed.byte(0);
        EXPECT_EQ(f().contexts[0], 0u);
        EXPECT_EQ(distance(1), 4u);
        feed.bytes(" x");
        EXPECT_EQ(f().contexts[0], uint32_t('x') << 8 | 2u);
        EXPECT_EQ(f().contexts[1], uint32_t('x') << 8 | 1u);

        // Each line end byte; the constant is added before the distance is ORed in.
        for (uint8_t end : {uint8_t(0x0A), uint8_t(0x0D), uint8_t(0xFF)}) {
            feed.bytes("pq");
            feed.byte(end);
            EXPECT_EQ(f().contexts[2], ((uint32_t(end) << 8) + 234567u) | 0u) << int(end);
            feed.bytes("rstuvwxy");
            EXPECT_EQ(f().contexts[2], ((uint32_t('y') << 8) + 234567u) | 8u) << int(end);
        }
        // 0x09 and 0x0C are no line ends.
        feed.byte(0x09);
        feed.byte(0x0C);
        EXPECT_EQ(f().contexts[2], ((0x0Cu << 8) + 234567u) | 10u);

        feed.bytes(std::string(300, 'y'));
        for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(distance(slot), 255u) << slot;
        EXPECT_EQ(f().contexts[0], uint32_t('y') << 8 | 255u);
    });
}

TEST(MarkerDistanceModel, ContextsMissingFromTheMixer) {
    in_fresh_process([] {
        Feed feed(distance_model);
        feed.bytes("a b\n");
        for (uint8_t c : {uint8_t('c'), uint8_t(' '), uint8_t('\n'), uint8_t(0)}) {
            feed.byte(c);
            for (int32_t n : feed.inputs_per_bit) EXPECT_EQ(n, 18);
        }
    });
}

TEST(MarkerDistanceModel, WrongMapSize) {
    in_fresh_process([] {
        Feed feed(distance_model, 2);
        EXPECT_EQ(first_call_bytes(feed), context_map_bytes(512 << 10, 3));
    });
}

}  // namespace
