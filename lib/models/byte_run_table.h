// SPDX-License-Identifier: LGPL-3.0-or-later
// Run table of the orchestrator: per hashed context, the last following byte and its run length.
#pragma once
#include <cstdint>

#include "primitives/logistic.h"
#include "primitives/slot_bucket_table.h"

namespace vorlix {

// Slots of 4 bytes: check (16 bits, little-endian), run_count (0 = free slot),
// run_byte.
struct ByteRunTable {
    static constexpr int run_count_byte = 2;
    static constexpr int run_byte_byte = 3;

    SlotBucketTable<4> slots;
    uint8_t* current_slot;  // front slot of the bucket found at the last byte boundary

    // slot_count is a power of two; the table takes 4 bytes per slot.
    explicit ByteRunTable(int32_t slot_count) : slots(slot_count), current_slot(slots.find(0)) {}

    // At a byte boundary: the context of the last look-up was followed by c.
    void update(uint8_t c) {
        uint8_t* s = current_slot;
        if (s[run_count_byte] != 0 && s[run_byte_byte] == c) {
            if (s[run_count_byte] != 255) ++s[run_count_byte];
        } else {
            s[run_count_byte] = 1;
            s[run_byte_byte] = c;
        }
    }

    void look_up(uint32_t x) { current_slot = slots.find(x); }
    void prefetch(uint32_t x) { prefetch_line(slots.bucket(x)); }

    uint8_t run_count() const { return current_slot[run_count_byte]; }
    uint8_t run_byte() const { return current_slot[run_byte_byte]; }

    // The run byte's next bit, weighted by the run length, while the bits of
    // the current byte agree with it; 0 otherwise.
    int32_t input(int32_t partial_byte, int32_t bit_index) const {
        int32_t v = run_byte();
        if (((v + 256) >> (8 - bit_index)) != partial_byte) return 0;
        int32_t sign = ((v >> (7 - bit_index)) & 1) ? 8 : -8;
        return sign * log2_table[run_count() + 1];
    }
};

}  // namespace vorlix
