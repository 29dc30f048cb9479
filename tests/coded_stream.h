// Test helper: drives the shared coding state bit by bit, as the coder and bit predictor do.
#pragma once
#include <cstdint>
#include <string>

#include "coder/coding_state.h"

// Starts a fresh stream with a zeroed history of the given size.
inline void reset_coded_stream(int32_t history_bytes) {
    coding_state = CodingState{};
    byte_history.resize(history_bytes);
    for (int32_t i = 0; i < byte_history.size(); ++i) byte_history.store(i, 0);
}

// Codes the byte c most significant bit first; after each bit, once the
// state includes it, calls after_bit().
template <class F>
void code_byte(int32_t c, F&& after_bit) {
    for (int32_t i = 7; i >= 0; --i) {
        coding_state.last_bit = (c >> i) & 1;
        advance_coding_state();
        after_bit();
    }
}

inline void code_byte(int32_t c) {
    code_byte(c, [] {});
}
