// SPDX-License-Identifier: LGPL-3.0-or-later
// Contexts from the bytes that followed earlier occurrences of the last byte and pair.
#pragma once
#include <cstdint>

#include "models/coding_state.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"

namespace vorlix {

struct SuccessorModel {
    static constexpr int32_t input_count = 6 * 6;

    const CodingState& coded;
    HashedContextMap map;
    uint32_t followers1[256] = {};    // last four bytes after each byte value, newest lowest
    uint16_t followers2[65536] = {};  // last two bytes after each pair (older byte high)
    uint32_t contexts[6] = {};        // the contexts set at the last byte boundary

    SuccessorModel(const CodingState& coded, RandomSequence& random, int32_t level);

    // At a byte boundary, before any map predicts.
    void set_contexts();
    void predict(LogisticMixer& m);
};

}  // namespace vorlix
