// SPDX-License-Identifier: LGPL-3.0-or-later
// Bit-row contexts for one-bit images 216 bytes wide.
#pragma once
#include <cstdint>

#include "base/tracked_array.h"
#include "models/coding_state.h"
#include "primitives/logistic_mixer.h"
#include "primitives/state_prob_map.h"

namespace vorlix {

struct BilevelRowModel {
    static constexpr int32_t input_count = 3;

    const CodingState& coded;
    // Created in this order. Context 0 uses history_states 0..255, context 1
    // 256..511, context 2 512..66047.
    TrackedArray<uint8_t> history_states{66048};
    StateProbMap maps[3];
    int32_t index[3] = {};      // history_states entry each context used for the last bit
    uint32_t row_bits[4] = {};  // coded bits, and bits 215, 431 and 647 bytes back; newest in bit 0

    explicit BilevelRowModel(const CodingState& coded) : coded(coded) {}

    void predict(LogisticMixer& m);
};

}  // namespace vorlix
