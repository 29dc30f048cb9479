// SPDX-License-Identifier: LGPL-3.0-or-later
// Conversions between the probability and logit domains, and the integer
// logarithm table.
#pragma once
#include <cstdint>

#include <array>
#include <cstddef>

namespace vorlix {

// Interpolation anchors of logistic() at x = 128 * (i - 16).
inline constexpr int32_t logistic_anchors[33] = {1,    2,    3,    6,    10,   16,   27,   45,   73,   120,  194,
                                                 310,  488,  747,  1101, 1546, 2047, 2549, 2994, 3348, 3607, 3785,
                                                 3901, 3975, 4022, 4050, 4068, 4079, 4085, 4089, 4092, 4093, 4094};

// Probability 0..4095 for a logit-domain value.
constexpr int32_t logistic(int32_t x) {
    if (x > 2047) return 4095;
    if (x < -2047) return 0;
    int32_t w = x & 127;
    int32_t i = (x >> 7) + 16;
    return (logistic_anchors[i] * (128 - w) + logistic_anchors[i + 1] * w + 64) >> 7;
}

// logit(p): smallest x in -2047..2047 with logistic(x) >= p (4095 -> 2047).
// The constant tables are built by the compiler and shared, read-only, by
// every coding.
struct LogitTable {
    std::array<int16_t, 4096> table;
};
constexpr LogitTable make_logit_table() {
    LogitTable t{};
    int32_t next = 0;
    for (int32_t x = -2047; x <= 2047; ++x) {
        const int32_t v = logistic(x);
        for (int32_t i = next; i <= v; ++i) t.table[size_t(i)] = int16_t(x);
        next = v + 1;
    }
    t.table[4095] = 2047;
    return t;
}
extern const LogitTable logit_table;
inline int32_t logit(int32_t p) { return logit_table.table[size_t(p)]; }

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
    std::array<uint8_t, 65536> table;
    uint8_t operator[](int32_t n) const { return table[size_t(n)]; }
};
constexpr Log2Table make_log2_table() {
    Log2Table t{};
    fill_log2(t.table.data(), 65536);
    return t;
}
extern const Log2Table log2_table;

}  // namespace vorlix
