// 256-bit vector kernels: sixteen 16-bit lanes per step, one 128-bit block
// for an odd block at the end.
#include "kernels/kernel_forms.h"

#if VORLIX_X86_KERNELS
#include "kernels/kernel_block_128.h"

extern "C" __attribute__((target("avx2")))
int32_t dot_product_avx2(const int16_t* t, const int16_t* w, int32_t n) {
    n = (n + 7) & ~7;
    __m256i sum = _mm256_setzero_si256();
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i p = _mm256_madd_epi16(_mm256_loadu_si256((const __m256i*)(t + i)),
                                      _mm256_loadu_si256((const __m256i*)(w + i)));
        sum = _mm256_add_epi32(sum, _mm256_srai_epi32(p, 8));
    }
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    if (i < n) s = _mm_add_epi32(s, dot_block_128(t + i, w + i));
    return sum_lanes_128(s);
}

extern "C" __attribute__((target("avx2")))
void train_avx2(const int16_t* t, int16_t* w, int32_t n, int32_t err) {
    n = (n + 7) & ~7;
    const __m256i e = _mm256_set1_epi16(int16_t(err));
    const __m256i one = _mm256_set1_epi16(1);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i a = _mm256_loadu_si256((const __m256i*)(t + i));
        a = _mm256_adds_epi16(a, a);
        __m256i b = _mm256_srai_epi16(_mm256_adds_epi16(_mm256_mulhi_epi16(a, e), one), 1);
        __m256i* wp = (__m256i*)(w + i);
        _mm256_storeu_si256(wp, _mm256_adds_epi16(_mm256_loadu_si256(wp), b));
    }
    if (i < n) train_block_128(t + i, w + i, _mm256_castsi256_si128(e));
}
#endif
