// SPDX-License-Identifier: LGPL-3.0-or-later
// The kernels' lane operations on 128-bit vectors: eight 16-bit lanes.
#pragma once
#include <immintrin.h>

#include <cstdint>

namespace vorlix {

#define VORLIX_LANES_128 static inline __attribute__((target("sse2"), always_inline))

struct Lanes128 {
    using V = __m128i;
    static constexpr int32_t lanes = 8;

    VORLIX_LANES_128 V zero() { return _mm_setzero_si128(); }
    VORLIX_LANES_128 V load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    VORLIX_LANES_128 void store(int16_t* p, V x) { _mm_storeu_si128(reinterpret_cast<V*>(p), x); }
    VORLIX_LANES_128 V broadcast16(int16_t x) { return _mm_set1_epi16(x); }
    // Neighbouring 16-bit products added in pairs, into 32-bit lanes.
    VORLIX_LANES_128 V multiply_add_pairs(V a, V b) { return _mm_madd_epi16(a, b); }
    VORLIX_LANES_128 V add32(V a, V b) { return _mm_add_epi32(a, b); }
    VORLIX_LANES_128 V shift_right32(V a, int n) { return _mm_srai_epi32(a, n); }
    VORLIX_LANES_128 V add16_saturating(V a, V b) { return _mm_adds_epi16(a, b); }
    VORLIX_LANES_128 V multiply_high16(V a, V b) { return _mm_mulhi_epi16(a, b); }
    VORLIX_LANES_128 V shift_right16(V a, int n) { return _mm_srai_epi16(a, n); }
    VORLIX_LANES_128 V fold128(V s) { return s; }
    // Sum of the four 32-bit lanes, with wrap-around.
    VORLIX_LANES_128 int32_t sum32(V s) {
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
        return _mm_cvtsi128_si32(s);
    }
};

}  // namespace vorlix
