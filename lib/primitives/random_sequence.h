// SPDX-License-Identifier: LGPL-3.0-or-later
// Lagged-XOR pseudo-random sequence used by the damped bit-history steps.
#pragma once
#include <cstdint>

#include "base/tracked_array.h"

namespace vorlix {

// One per coding: its position and values advance with every draw.
struct RandomSequence {
    TrackedArray<uint32_t> values;
    int32_t position = 0;
    RandomSequence();
    uint32_t next() {
        ++position;
        uint32_t v = values[(position - 24) & 63] ^ values[(position - 55) & 63];
        values[position & 63] = v;
        return v;
    }
};

}  // namespace vorlix
