// 128-bit vector kernels: eight 16-bit lanes per step.
#include "kernels/kernel_forms.h"

#if VORLIX_X86_KERNELS
#include <immintrin.h>

extern "C" __attribute__((target("sse2"))) int32_t dot_product_sse2(const int16_t* t, const int16_t* w,
                                                                      int32_t n) {
    n = (n + 7) & ~7;
    __m128i sum = _mm_setzero_si128();
    for (int32_t i = 0; i < n; i += 8) {
        __m128i p = _mm_madd_epi16(_mm_loadu_si128((const __m128i*)(t + i)),
                                   _mm_loadu_si128((const __m128i*)(w + i)));
        sum = _mm_add_epi32(sum, _mm_srai_epi32(p, 8));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}

extern "C" __attribute__((target("sse2"))) void train_sse2(const int16_t* t, int16_t* w, int32_t n,
                                                            int32_t err) {
    n = (n + 7) & ~7;
    const __m128i e = _mm_set1_epi16(int16_t(err));
    const __m128i one = _mm_set1_epi16(1);
    for (int32_t i = 0; i < n; i += 8) {
        __m128i a = _mm_loadu_si128((const __m128i*)(t + i));
        a = _mm_adds_epi16(a, a);
        __m128i b = _mm_srai_epi16(_mm_adds_epi16(_mm_mulhi_epi16(a, e), one), 1);
        __m128i* wp = (__m128i*)(w + i);
        _mm_storeu_si128(wp, _mm_adds_epi16(_mm_loadu_si128(wp), b));
    }
}
#endif
