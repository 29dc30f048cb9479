// Adaptive probability per bit-history state.
#pragma once
#include <cstdint>

#include "coder/coding_state.h"
#include "driver/tracked_array.h"

// One training step of a state probability towards `bit` (rate 1/256, rounded).
inline uint16_t state_prob_trained(int32_t e, int32_t bit) { return uint16_t(e + (((bit << 16) - e + 128) >> 8)); }

// The 256 initial probabilities, estimated from each state's counts.
void fill_initial_state_probs(uint16_t* probs);

struct StateProbMap {
    int32_t context = 0;
    TrackedArray<uint16_t> probs;  // 256 probabilities of a 1, units of 1/65536

    StateProbMap();

    // Trains the entry of the previous call with last_bit, then returns the
    // entry of `state`.
    uint16_t predict(int32_t state) { return predict(state, coding_state.last_bit); }

    // The same, with the bit coded since the previous call given explicitly.
    uint16_t predict(int32_t state, int32_t bit) {
        probs[context] = state_prob_trained(probs[context], bit);
        context = state;
        return probs[state];
    }
};
