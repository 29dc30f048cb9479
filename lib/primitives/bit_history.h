// SPDX-License-Identifier: LGPL-3.0-or-later
// The bit-history state machine: 256 states summarising the bits seen in a context.
#pragma once
#include <array>
#include <cstdint>

#include "primitives/random_sequence.h"

namespace vorlix {

// Rows: next state after 0, next state after 1, zeros count, ones count.
extern const uint8_t bit_history_table[256][4];
// The same zero counts and one counts as bits: bit s of the first 256 (word
// s >> 4, bit s & 15) is set where state s has seen no zeros, bit 256 + s
// where it has seen no ones.
extern const std::array<uint16_t, 32> one_sided_states;

inline uint8_t next_state(uint8_t s, int32_t bit) { return bit_history_table[s][bit]; }
inline uint8_t state_zeros(uint8_t s) { return bit_history_table[s][2]; }
inline uint8_t state_ones(uint8_t s) { return bit_history_table[s][3]; }

// next_state, with transitions into the high-count states taken only with a
// small probability (drawn from `random`) so that large counts grow ever
// more slowly.
inline uint8_t next_state_random(uint8_t s, int32_t bit, RandomSequence& random) {
    uint8_t t = bit_history_table[s][bit];
    if (t > 203) {
        uint32_t r = random.next();
        int32_t k = (452 - t) >> 3;
        if ((r << k) != 0) t = uint8_t(t - 4);
    }
    return t;
}

}  // namespace vorlix
