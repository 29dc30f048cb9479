// SPDX-License-Identifier: LGPL-3.0-or-later
// Context inputs made through one batch for several maps: the same inputs
// and counts as each map makes alone, with the maps' inputs adjacent or
// split by another input, and with maps that have no context in a byte.
#include <gtest/gtest.h>

#include <cstdint>

#include "primitives/context_input_batch.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"
#include "primitives/random_sequence.h"

using namespace vorlix;

namespace {

// Three maps (the second small enough that its contexts evict one
// another's slots) and their mixer; the maps draw from their own sequence.
struct MapSet {
    static constexpr int32_t contexts[3] = {9, 5, 12};
    RandomSequence random;
    HashedContextMap first{4096, contexts[0], random};
    HashedContextMap second{256, contexts[1], random};
    HashedContextMap third{16384, contexts[2], random};
    LogisticMixer mixer{6 * (9 + 5 + 12) + 1, 1, 1, 0};
    HashedContextMap* maps[3] = {&first, &second, &third};
};

TEST(ContextInputBatch, GivesTheInputsAndCountsOfMapsMakingTheirOwn) {
    MapSet alone, batched;
    ContextInputBatch batch(9 + 5 + 12);
    for (HashedContextMap* map : batched.maps) map->defer_inputs_to(batch);

    uint32_t x = 777;
    auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 16; };
    int32_t partial = 1, last_byte = 0, bit = 0;
    for (int32_t byte = 0; byte < 2000; ++byte) {
        const uint8_t c = uint8_t("xyzxy\x00\x80"[next() % 7] ^ (next() & 1));
        // Now and then a map with fewer contexts or none; the third map's
        // inputs follow the second's directly in every other byte.
        int32_t set[3];
        for (int32_t m = 0; m < 3; ++m)
            set[m] = next() % 5 == 0 ? int32_t(next() % uint32_t(MapSet::contexts[m])) : MapSet::contexts[m];
        const bool split = byte % 2 == 0;
        for (MapSet* side : {&alone, &batched}) {
            for (int32_t m = 0; m < 3; ++m) {
                for (int32_t i = 0; i < set[m]; ++i)
                    side->maps[m]->set_context(uint32_t(last_byte) * 977u + uint32_t(i % 4) + uint32_t(m) * 131u +
                                               (i % 3 == 0 ? uint32_t(byte) : 0u));
            }
        }
        for (int32_t k = 7; k >= 0; --k) {
            const int32_t bit_index = 7 - k;
            int32_t counts[2][3];
            for (int32_t s = 0; s < 2; ++s) {
                MapSet& side = s == 0 ? alone : batched;
                side.mixer.learn(bit);  // no selection: only clears the inputs
                counts[s][0] = side.first.predict_into(side.mixer, partial, bit_index, last_byte, bit);
                if (split) side.mixer.add_input(100);
                counts[s][1] = side.second.predict_into(side.mixer, partial, bit_index, last_byte, bit);
                counts[s][2] = side.third.predict_into(side.mixer, partial, bit_index, last_byte, bit);
            }
            batch.finish(partial, bit_index, bit);
            for (int32_t m = 0; m < 3; ++m)
                ASSERT_EQ(counts[1][m], counts[0][m]) << "map " << m << ", byte " << byte << ", bit " << bit_index;
            ASSERT_EQ(batched.mixer.input_count(), alone.mixer.input_count());
            for (int32_t j = 0; j < alone.mixer.input_count(); ++j)
                ASSERT_EQ(batched.mixer.input(j), alone.mixer.input(j))
                    << "byte " << byte << ", bit " << bit_index << ", input " << j;

            bit = (c >> k) & 1;
            partial = partial * 2 + bit;
            if (partial >= 256) last_byte = partial - 256, partial = 1;
        }
    }
}

}  // namespace
