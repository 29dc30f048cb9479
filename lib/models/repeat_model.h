// SPDX-License-Identifier: LGPL-3.0-or-later
// Predicts the byte that followed the last occurrence of the recent bytes.
#pragma once
#include <cstdint>

#include "base/tracked_array.h"
#include "models/coding_state.h"
#include "primitives/direct_prob_map.h"
#include "primitives/logistic_mixer.h"

namespace vorlix {

struct RepeatModel {
    static constexpr int32_t input_count = 3;

    const CodingState& coded;
    // Created in this order.
    TrackedArray<int32_t> position_table;  // last stream position of each rolling hash; 0 = none
    DirectProbMap repeat_probs;            // order-0 estimate in rows of byte_count mod 256

    uint32_t hash_mask;           // position_table size - 1
    int32_t rolling_hash = 0;     // hash of the last few bytes, 0..hash_mask
    int32_t repeat_length = 0;    // 0 = no repeat; at most 65534 while predicting
    int32_t repeat_ptr = 0;       // stream position of the byte the repeat predicts next
    int32_t reported_length = 0;  // repeat_length as set at the last byte boundary
    int32_t expected_sign = 0;    // +1 / -1 for the predicted bit, 0 without a prediction

    RepeatModel(const CodingState& coded, int32_t level);

    // Advances the repeat by the bit just coded: finds or extends it at a byte
    // boundary and sets expected_sign for the coming bit.
    void update();

    // Adds three inputs and returns the repeat length of the last byte boundary.
    int32_t predict(LogisticMixer& m);
};

}  // namespace vorlix
