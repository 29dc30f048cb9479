// 128-bit vector kernels: eight 16-bit lanes per step.
#include "kernels/kernel_forms.h"

#if VORLIX_X86_KERNELS
#include "kernels/kernel_block_128.h"

// Runs the shared 128-bit blocks over n rounded up to a multiple of 8, so no tail is left: n = 20
// becomes 24, three blocks. The arrays must hold the rounded length.
extern "C" __attribute__((target("sse2")))
int32_t dot_product_sse2(const int16_t* t, const int16_t* w, int32_t n) {
    n = (n + 7) & ~7;
    __m128i sum = _mm_setzero_si128();
    for (int32_t i = 0; i < n; i += 8) sum = _mm_add_epi32(sum, dot_block_128(t + i, w + i));
    return sum_lanes_128(sum);
}

extern "C" __attribute__((target("sse2")))
void train_sse2(const int16_t* t, int16_t* w, int32_t n, int32_t err) {
    n = (n + 7) & ~7;
    const __m128i e = _mm_set1_epi16(int16_t(err));
    for (int32_t i = 0; i < n; i += 8) train_block_128(t + i, w + i, e);
}
#endif
