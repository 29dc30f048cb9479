// SPDX-License-Identifier: LGPL-3.0-or-later
// Contexts with gaps, masked bytes and character classes.
#pragma once
#include <cstdint>

#include "models/coding_state.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"

namespace vorlix {

struct GappedContextModel {
    static constexpr int32_t input_count = 6 * (14 + 16 + 9 + 8 + 4);

    const CodingState& coded;
    // Created in this order; sizes scale with the level.
    HashedContextMap gapped_pairs;    // G1: byte pairs with gaps, and neighbouring pairs
    HashedContextMap spaced_pairs;    // G2: byte pairs with gaps, and pairs one byte apart
    HashedContextMap masked_bytes;    // G3: the last bytes' high bits, repeat length, order count
    HashedContextMap repeat_bytes;    // G4: each of the last eight bytes with the repeat length
    HashedContextMap class_contexts;  // G5: character classes (4 of its 9 slots used)
    // Character classes of the recent bytes, 3 bits each, newest lowest.
    uint32_t class_history = 0;

    GappedContextModel(const CodingState& coded, RandomSequence& random, int32_t level);

    // At a byte boundary, before any map predicts: every context of the
    // coming byte but the one from the order count. l8 is Log2Table of the
    // repeat length.
    void set_contexts(int32_t l8);
    // At bit 0, order_count (the order map's count of this bit) gives the
    // last context.
    void predict(LogisticMixer& m, int32_t order_count);
};

// Character class 0..4 of a byte: 0 for every even byte; odd bytes are
// letters (1), other printable non-digits (2), white space (3) or the rest (4).
uint32_t char_class(uint32_t c);

}  // namespace vorlix
