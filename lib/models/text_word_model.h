// SPDX-License-Identifier: LGPL-3.0-or-later
// Word, word-sequence and text-column contexts.
#pragma once
#include <cstdint>

#include "models/coding_state.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"

namespace vorlix {

struct TextWordModel {
    static constexpr int32_t input_count = 6 * 20;

    const CodingState& coded;
    HashedContextMap map;        // 21 slots, of which 20 are set per byte
    uint32_t word_hash[5] = {};  // current word, then the four before it, newest first
    uint32_t letter_hash = 0;    // every letter seen, across word boundaries
    int32_t last_newline = -2;   // stream position of the last newline
    int32_t prev_newline = -3;   // position of the newline before it
    uint32_t contexts[20] = {};  // the contexts set at the last byte boundary

    TextWordModel(const CodingState& coded, RandomSequence& random, int32_t level);

    // At a byte boundary, before any map predicts.
    void set_contexts();
    void predict(LogisticMixer& m);
};

}  // namespace vorlix
