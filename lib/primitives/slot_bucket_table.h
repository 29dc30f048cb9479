// SPDX-License-Identifier: LGPL-3.0-or-later
// Hash table of buckets of eight fixed-size slots: a 16-bit check in bytes
// 0..1, a use byte at byte 2 (0 = free), move-to-front on a hit.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/tracked_array.h"
#include "primitives/memory_hints.h"

namespace vorlix {

template <int SlotBytes>
class SlotBucketTable {
public:
    static constexpr int bucket_bytes = 8 * SlotBytes;

    // slot_count is a power of two, at least 8.
    explicit SlotBucketTable(int32_t slot_count) : slot_mask_(uint32_t(slot_count) - 1), slots_(slot_count * SlotBytes) {}

    // Returns the front slot of the bucket of h, after bringing the slot that
    // holds h's check to the front (claiming a free slot, or replacing the
    // less used of slots 6 and 7).
    uint8_t* find(uint32_t h) {
        uint8_t* b = bucket(h);
        touch_for_write(b + 2);
        uint16_t c = uint16_t(h ^ (h >> 16));
        for (int i = 0; i < 8; ++i) {
            uint8_t* s = b + i * SlotBytes;
            if (s[2] == 0) set_check(s, c);
            if (check(s) == c) {
                if (i > 0) {
                    uint8_t hit[SlotBytes];
                    std::memcpy(hit, s, SlotBytes);
                    std::memmove(b + SlotBytes, b, size_t(i) * SlotBytes);
                    std::memcpy(b, hit, SlotBytes);
                }
                return b;
            }
        }
        int victim = b[6 * SlotBytes + 2] < b[7 * SlotBytes + 2] ? 6 : 7;
        std::memmove(b + SlotBytes, b, size_t(victim) * SlotBytes);
        std::memset(b, 0, SlotBytes);
        set_check(b, c);
        return b;
    }

    // First byte of the bucket that h maps to (for prefetching).
    uint8_t* bucket(uint32_t h) { return slots_.data() + size_t((h * 8u) & slot_mask_) * SlotBytes; }

    static uint16_t check(const uint8_t* s) { return uint16_t(s[0] | s[1] << 8); }

private:
    static void set_check(uint8_t* s, uint16_t c) {
        s[0] = uint8_t(c);
        s[1] = uint8_t(c >> 8);
    }

    uint32_t slot_mask_;
    TrackedArray<uint8_t, 64> slots_;
};

}  // namespace vorlix
