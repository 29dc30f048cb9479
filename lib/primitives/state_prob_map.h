// SPDX-License-Identifier: LGPL-3.0-or-later
// Adaptive probability per bit-history state.
#pragma once
#include <cstdint>

#include "base/tracked_array.h"

namespace vorlix {

struct StateProbMap {
    int32_t context = 0;
    TrackedArray<uint16_t> probs;  // 256 probabilities of a 1, units of 1/65536

    StateProbMap();

    // Trains the entry of the previous call with `bit`, the bit coded since,
    // then returns the entry of `state`.
    uint16_t predict(int32_t state, int32_t bit) {
        int32_t e = probs[context];
        e += ((bit << 16) - e + 128) >> 8;
        probs[context] = uint16_t(e);
        context = state;
        return probs[state];
    }
};

}  // namespace vorlix
