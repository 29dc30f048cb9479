// Bit-row contexts for one-bit images 216 bytes wide.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

// The model's plain fields, readable by tests through BilevelRowModel::fields().
struct BilevelRowFields {
    int32_t index[3] = {};      // history_states entry each context used for the last bit
    uint32_t row_bits[4] = {};  // coded bits, and bits 215, 431 and 647 bytes back; newest in bit 0
};

struct BilevelRowModel {
    static void predict(LogisticMixer& m);
    static const BilevelRowFields& fields();
    // Bit-history state i of the three contexts; valid after the first predict.
    static uint8_t history_state(int32_t i);
};
