// SPDX-License-Identifier: LGPL-3.0-or-later
// Test helper: a fresh coding state with its own random sequence, driven bit
// by bit as the coder and the bit predictor do.
#pragma once
#include <cstdint>

#include "coder/bit_predictor.h"
#include "models/coding_state.h"
#include "primitives/random_sequence.h"

using namespace vorlix;

struct FreshStream {
    RandomSequence random;
    CodingState coded;

    // A zeroed history of the given size (a power of two).
    explicit FreshStream(int32_t history_bytes) : coded(history_bytes) {}

    // Codes the byte c most significant bit first; after each bit, once the
    // state includes it, calls after_bit().
    template <class F>
    void code_byte(int32_t c, F&& after_bit) {
        for (int32_t i = 7; i >= 0; --i) {
            coded.last_bit = (c >> i) & 1;
            coded.advance();
            after_bit();
        }
    }
    void code_byte(int32_t c) {
        code_byte(c, [] {});
    }
};

// The bit predictor over a fresh coding state at `level`, with the history
// the driver gives it.
struct PredictorRun : FreshStream {
    BitPredictor predictor;

    explicit PredictorRun(int32_t level) : FreshStream(0x80000 << level), predictor(coded, random, level) {}

    // The coder's part of one bit: store it, then update the predictor.
    void code_bit(int32_t bit) {
        coded.last_bit = bit;
        predictor.update();
    }
    // Created by the first update.
    const ModelOrchestrator& orchestrator() const { return *predictor.orchestrator(); }
};
