// The per-bit facts every model reads: the coding state, the byte history
// and the hash that folds context values together.
#pragma once
#include <cstdint>

#include "base/tracked_array.h"
#include "primitives/memory_hints.h"

struct CodingState {
    int32_t last_bit = 0;      // the bit just coded
    int32_t partial_byte = 1;  // bits of the current byte behind a leading 1
    uint32_t last_bytes = 0;   // last four whole bytes, newest in bits 0..7
    int32_t bit_index = 0;     // bits of the current byte already coded, 0..7
    int32_t byte_count = 0;    // whole bytes coded since the start of the run
};

extern CodingState coding_state;

// Every whole byte coded so far, in a circular buffer of a power-of-two size.
struct ByteHistory {
    TrackedArray<uint8_t> buffer;
    uint32_t mask = 0;  // size - 1

    // Sized once per run, after the header; zero-filled.
    void resize(int32_t bytes) {
        buffer.resize(bytes);
        advise_huge_pages(buffer.data(), bytes);
        mask = uint32_t(bytes) - 1;
    }
    int32_t size() const { return buffer.size(); }
    uint8_t at(int32_t i) const { return buffer[uint32_t(i) & mask]; }
    uint8_t back(int32_t k) const { return at(coding_state.byte_count - k); }
    void store(int32_t i, uint8_t c) { buffer[uint32_t(i) & mask] = c; }
};

extern ByteHistory byte_history;

// Folds two to five values into one context value; absent ones are all ones.
inline uint32_t combine_hash(uint32_t a, uint32_t b, uint32_t c = 0xFFFFFFFFu,
                             uint32_t d = 0xFFFFFFFFu, uint32_t e = 0xFFFFFFFFu) {
    uint32_t h = a * 200002979u + b * 30005491u + c * 50004239u + d * 70004807u + e * 110002499u;
    return h ^ (h >> 9) ^ (a >> 2) ^ (b >> 3) ^ (c >> 4) ^ (d >> 5) ^ (e >> 6);
}

// The state update after each coded bit (last_bit already holds it).
inline void advance_coding_state() {
    CodingState& s = coding_state;
    s.partial_byte = 2 * s.partial_byte + s.last_bit;
    if (s.partial_byte >= 256) {
        uint8_t c = uint8_t(s.partial_byte - 256);
        byte_history.store(s.byte_count, c);
        s.byte_count = int32_t(uint32_t(s.byte_count) + 1);
        s.last_bytes = (s.last_bytes << 8) + c;
        s.partial_byte = 1;
    }
    s.bit_index = (s.bit_index + 1) & 7;
}
