// SPDX-License-Identifier: LGPL-3.0-or-later
// The kernels' lane operations on 512-bit vectors: thirty-two 16-bit lanes;
// the last blocks of sixteen and eight go to Lanes256 and Lanes128.
#pragma once
#include <immintrin.h>

#include <cstdint>

#include "kernels/lanes_256.h"

namespace vorlix {

// GCC 12's 512-bit intrinsics start from a vector they leave undefined and
// warn about it wherever they are inlined (fixed in GCC 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define VORLIX_LANES_512 static inline __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline))

struct Lanes512 {
    using V = __m512i;
    using Half = Lanes256;
    static constexpr int32_t lanes = 32;

    VORLIX_LANES_512 V zero() { return _mm512_setzero_si512(); }
    VORLIX_LANES_512 V load(const int16_t* p) { return _mm512_loadu_si512(p); }
    VORLIX_LANES_512 void store(int16_t* p, V x) { _mm512_storeu_si512(p, x); }
    VORLIX_LANES_512 V broadcast16(int16_t x) { return _mm512_set1_epi16(x); }
    VORLIX_LANES_512 V multiply_add_pairs(V a, V b) { return _mm512_madd_epi16(a, b); }
    VORLIX_LANES_512 V add32(V a, V b) { return _mm512_add_epi32(a, b); }
    VORLIX_LANES_512 V shift_right32(V a, int n) { return _mm512_srai_epi32(a, unsigned(n)); }
    VORLIX_LANES_512 V add16_saturating(V a, V b) { return _mm512_adds_epi16(a, b); }
    VORLIX_LANES_512 V multiply_high16(V a, V b) { return _mm512_mulhi_epi16(a, b); }
    VORLIX_LANES_512 V shift_right16(V a, int n) { return _mm512_srai_epi16(a, unsigned(n)); }
    VORLIX_LANES_512 __m128i fold128(V s) {
        const __m256i h = _mm256_add_epi32(_mm512_castsi512_si256(s), _mm512_extracti64x4_epi64(s, 1));
        return _mm_add_epi32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
    }
    VORLIX_LANES_512 __m256i lower_half(V s) { return _mm512_castsi512_si256(s); }
};

}  // namespace vorlix
