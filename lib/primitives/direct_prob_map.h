// SPDX-License-Identifier: LGPL-3.0-or-later
// Adaptive bit probabilities addressed directly by a byte context and the partial byte.
#pragma once
#include <cstdint>

#include "base/tracked_array.h"
#include "primitives/logistic.h"
#include "primitives/logistic_mixer.h"

namespace vorlix {

struct DirectProbMap {
    TrackedArray<uint16_t> table;  // probabilities of a 1, units of 1/65536
    int32_t context = 0;           // multiple of 256 below the table size
    int32_t slot = 0;              // entry of the most recent prediction

    explicit DirectProbMap(int32_t entries) : table(entries) {
        table[0] = 32768;
        table.repeat_prefix(1);
    }

    // v is a multiple of 256 with v + 255 below the table size.
    void set_context(int32_t v) { context = v; }

    // Trains the entry of the previous call with `bit`, the bit coded since
    // (rate 1/128, rounded), then adds the stretched entry of the current
    // context and partial byte.
    void predict_into(LogisticMixer& m, int32_t partial_byte, int32_t bit) {
        int32_t e = table[slot];
        e += ((bit << 16) - e + 64) >> 7;
        table[slot] = uint16_t(e);
        slot = context + partial_byte;
        m.add_input(logit(table[slot] >> 4));
    }
};

}  // namespace vorlix
