// Conversions between the probability and logit domains, and the integer
// logarithm table.
#pragma once
#include <cstdint>

#include "base/tracked_array.h"

namespace vorlix {

// Interpolation anchors of logistic() at x = 128 * (i - 16).
extern const int32_t logistic_anchors[33];

// Probability 0..4095 for a logit-domain value.
inline int32_t logistic(int32_t x) {
    if (x > 2047) return 4095;
    if (x < -2047) return 0;
    int32_t w = x & 127;
    int32_t i = (x >> 7) + 16;
    return (logistic_anchors[i] * (128 - w) + logistic_anchors[i + 1] * w + 64) >> 7;
}

// logit(p): smallest x in -2047..2047 with logistic(x) >= p (4095 -> 2047).
struct LogitTable {
    TrackedArray<int16_t> table;
    LogitTable();
};
extern LogitTable logit_table;
inline int32_t logit(int32_t p) { return logit_table.table[p]; }

// Fills t[0..n) with about 16 * log2(i): a fixed-point sum in 8.24 where each
// step adds about 2^24 * 16 * log2(i / (i - 1)). n is at most 65536.
constexpr void fill_log2(uint8_t* t, int32_t n) {
    uint32_t acc = 14155776;
    for (int32_t i = 0; i < n && i < 2; ++i) t[i] = 0;
    for (int32_t i = 2; i < n; ++i) {
        acc += 774541002u / uint32_t(2 * i - 1);
        t[i] = uint8_t(acc >> 24);
    }
}

// About 16 * log2(n) for n in 0..65535.
struct Log2Table {
    TrackedArray<uint8_t> table;
    Log2Table();
    uint8_t operator[](int32_t n) const { return table[n]; }
};
extern Log2Table log2_table;

}  // namespace vorlix
