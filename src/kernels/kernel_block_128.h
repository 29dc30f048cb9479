// One 128-bit block (eight 16-bit lanes) of each kernel, shared by the vector forms.
#pragma once
#include <immintrin.h>

#include <cstdint>

#define VORLIX_BLOCK_128 static inline __attribute__((target("sse2"), always_inline))

// Eight products added in pairs, each pair sum shifted right 8.
VORLIX_BLOCK_128 __m128i dot_block_128(const int16_t* t, const int16_t* w) {
    __m128i p = _mm_madd_epi16(_mm_loadu_si128((const __m128i*)t), _mm_loadu_si128((const __m128i*)w));
    return _mm_srai_epi32(p, 8);
}

// Sum of the four 32-bit lanes, with wrap-around.
VORLIX_BLOCK_128 int32_t sum_lanes_128(__m128i s) {
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}

// w += ((sat(2t) * e) >> 16 +sat 1) >> 1, saturating; e holds err in each lane.
VORLIX_BLOCK_128 void train_block_128(const int16_t* t, int16_t* w, __m128i e) {
    __m128i a = _mm_loadu_si128((const __m128i*)t);
    a = _mm_adds_epi16(a, a);
    __m128i b = _mm_srai_epi16(_mm_adds_epi16(_mm_mulhi_epi16(a, e), _mm_set1_epi16(1)), 1);
    _mm_storeu_si128((__m128i*)w, _mm_adds_epi16(_mm_loadu_si128((const __m128i*)w), b));
}
