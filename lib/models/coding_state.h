// SPDX-License-Identifier: LGPL-3.0-or-later
// The per-bit facts every model reads: the coding state with the byte
// history of one coding, and the hash that folds context values together.
#pragma once
#include <cstdint>

#include "base/tracked_array.h"
#include "primitives/memory_hints.h"

namespace vorlix {

// Every whole byte coded so far, in a circular buffer of a power-of-two size.
struct ByteHistory {
    TrackedArray<uint8_t> buffer;
    uint32_t mask = 0;  // size - 1

    // Sized once per coding of `input_bytes`, before the coder exists;
    // zero-filled. Written in sequence: each input byte touches one byte.
    void resize(int32_t bytes, int64_t input_bytes = unknown_input_bytes) {
        buffer.resize(bytes);
        advise_huge_pages(buffer.data(), bytes, input_bytes, 1);
        mask = uint32_t(bytes) - 1;
    }
    int32_t size() const { return buffer.size(); }
    uint8_t at(int32_t i) const { return buffer[uint32_t(i) & mask]; }
    void store(int32_t i, uint8_t c) { buffer[uint32_t(i) & mask] = c; }
};

// The coded stream as the models see it. Only the coder writes last_bit and
// coming_byte, and only advance() the rest; everything else reads.
struct CodingState {
    int32_t last_bit = 0;      // the bit just coded
    int32_t partial_byte = 1;  // bits of the current byte behind a leading 1
    uint32_t last_bytes = 0;   // last four whole bytes, newest in bits 0..7
    int32_t bit_index = 0;     // bits of the current byte already coded, 0..7
    int32_t byte_count = 0;    // whole bytes coded since the start of the coding
    ByteHistory history;
    // The bytes the coding is to code (the stored sizes), known before it
    // starts, or unknown_input_bytes; only the huge-page advice reads it.
    int64_t expected_bytes;
    // The whole byte whose bits are predicted next where the coder knows it
    // beforehand (compressing), else -1. A hint for prefetching only: no
    // prediction may depend on it.
    int32_t coming_byte = -1;

    // A state at the start of a coding of `expected_bytes`, with a zeroed
    // history of `history_bytes` (a power of two; 0 leaves it unsized).
    explicit CodingState(int32_t history_bytes = 0, int64_t expected_bytes = unknown_input_bytes)
        : expected_bytes(expected_bytes) {
        if (history_bytes > 0) history.resize(history_bytes, expected_bytes);
    }
    CodingState(const CodingState&) = delete;
    CodingState& operator=(const CodingState&) = delete;

    // The byte at stream position i (modulo the history size).
    uint8_t at(int32_t i) const { return history.at(i); }
    // The k-th last whole byte; k = 1 is the newest.
    uint8_t back(int32_t k) const { return history.at(byte_count - k); }

    // The state update after each coded bit (last_bit already holds it).
    void advance() {
        partial_byte = 2 * partial_byte + last_bit;
        if (partial_byte >= 256) {
            const uint8_t c = uint8_t(partial_byte - 256);
            history.store(byte_count, c);
            byte_count = int32_t(uint32_t(byte_count) + 1);
            last_bytes = (last_bytes << 8) + c;
            partial_byte = 1;
        }
        bit_index = (bit_index + 1) & 7;
    }
};

// Folds two to five values into one context value; absent ones are all ones.
inline uint32_t combine_hash(uint32_t a, uint32_t b, uint32_t c = 0xFFFFFFFFu, uint32_t d = 0xFFFFFFFFu,
                             uint32_t e = 0xFFFFFFFFu) {
    uint32_t h = a * 200002979u + b * 30005491u + c * 50004239u + d * 70004807u + e * 110002499u;
    return h ^ (h >> 9) ^ (a >> 2) ^ (b >> 3) ^ (c >> 4) ^ (d >> 5) ^ (e >> 6);
}

}  // namespace vorlix
