// SPDX-License-Identifier: LGPL-3.0-or-later
// Last byte with its distance to the last zero, space and line end.
#pragma once
#include <cstdint>

#include "models/coding_state.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"

namespace vorlix {

struct MarkerDistanceModel {
    static constexpr int32_t input_count = 6 * 3;

    const CodingState& coded;
    HashedContextMap map;
    int32_t zero_position = 0;      // byte_count right after the last zero byte
    int32_t space_position = 0;     // ... after the last space
    int32_t line_end_position = 0;  // ... after the last 0xFF, CR or LF
    uint32_t contexts[3] = {};      // the contexts set at the last byte boundary

    MarkerDistanceModel(const CodingState& coded, RandomSequence& random, int32_t level);

    // At a byte boundary, before any map predicts.
    void set_contexts();
    void predict(LogisticMixer& m);
};

}  // namespace vorlix
