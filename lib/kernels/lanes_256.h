// SPDX-License-Identifier: LGPL-3.0-or-later
// The kernels' lane operations on 256-bit vectors: sixteen 16-bit lanes; the
// last block of eight, where the count is odd in blocks, goes to Lanes128.
#pragma once
#include <immintrin.h>

#include <cstdint>

#include "kernels/lanes_128.h"

namespace vorlix {

#define VORLIX_LANES_256 static inline __attribute__((target("avx2"), always_inline))

struct Lanes256 {
    using V = __m256i;
    using Half = Lanes128;
    static constexpr int32_t lanes = 16;

    VORLIX_LANES_256 V zero() { return _mm256_setzero_si256(); }
    VORLIX_LANES_256 V load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    VORLIX_LANES_256 void store(int16_t* p, V x) { _mm256_storeu_si256(reinterpret_cast<V*>(p), x); }
    VORLIX_LANES_256 V broadcast16(int16_t x) { return _mm256_set1_epi16(x); }
    VORLIX_LANES_256 V multiply_add_pairs(V a, V b) { return _mm256_madd_epi16(a, b); }
    VORLIX_LANES_256 V add32(V a, V b) { return _mm256_add_epi32(a, b); }
    VORLIX_LANES_256 V shift_right32(V a, int n) { return _mm256_srai_epi32(a, n); }
    VORLIX_LANES_256 V add16_saturating(V a, V b) { return _mm256_adds_epi16(a, b); }
    VORLIX_LANES_256 V multiply_high16(V a, V b) { return _mm256_mulhi_epi16(a, b); }
    VORLIX_LANES_256 V shift_right16(V a, int n) { return _mm256_srai_epi16(a, n); }
    VORLIX_LANES_256 __m128i fold128(V s) {
        return _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    }
    VORLIX_LANES_256 __m128i lower_half(V s) { return _mm256_castsi256_si128(s); }
};

}  // namespace vorlix
