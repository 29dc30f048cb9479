// 256-bit vector kernels: sixteen 16-bit lanes per step, one 128-bit block
// for an odd block at the end.
#include "kernels/kernel_forms.h"

#if VORLIX_X86_KERNELS
#include "kernels/kernel_block_128.h"

// Computes dot products and weight updates sixteen elements at a time, for one weight set or for
// several sets over the same input. Each function rounds n up to a multiple of 8, so the arrays
// must extend to that length; after the 16-lane steps at most one block of eight is left, which
// the shared 128-bit helpers take. For n = 20 the length becomes 24: one wide step and one block.
// The many-set entry points split the sets into passes of up to eight and pick a template instance
// for each pass.
extern "C" __attribute__((target("avx2")))
int32_t dot_product_avx2(const int16_t* t, const int16_t* w, int32_t n) {
    n = (n + 7) & ~7;
    __m256i sum = _mm256_setzero_si256();
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i p = _mm256_madd_epi16(_mm256_loadu_si256((const __m256i*)(t + i)),
                                      _mm256_loadu_si256((const __m256i*)(w + i)));
        // Each pair sum is shifted before it is added, as in the scalar form; shifting the total
        // would round differently. Two pair sums of 200 give 0 + 0 = 0, while 400 >> 8 is 1.
        sum = _mm256_add_epi32(sum, _mm256_srai_epi32(p, 8));
    }
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    if (i < n) s = _mm_add_epi32(s, dot_block_128(t + i, w + i));
    return sum_lanes_128(s);
}

extern "C" __attribute__((target("avx2")))
void train_avx2(const int16_t* t, int16_t* w, int32_t n, int32_t err) {
    n = (n + 7) & ~7;
    // Just the low 16 bits of err take part, so a value outside the int16_t range wraps.
    const __m256i e = _mm256_set1_epi16(int16_t(err));
    const __m256i one = _mm256_set1_epi16(1);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i a = _mm256_loadu_si256((const __m256i*)(t + i));
        a = _mm256_adds_epi16(a, a);
        // With t = 1000 and err = 500, a is 2000, the high half of 1000000 is 15, and (15 + 1) >>
        // 1 adds 8 to the weight. The added 1 makes the halving round to nearest; an err of 0
        // gives 1 >> 1 = 0 and leaves the weight alone.
        __m256i b = _mm256_srai_epi16(_mm256_adds_epi16(_mm256_mulhi_epi16(a, e), one), 1);
        __m256i* wp = (__m256i*)(w + i);
        _mm256_storeu_si256(wp, _mm256_adds_epi16(_mm256_loadu_si256(wp), b));
    }
    // All lanes of e are equal, so its lower half serves as the error vector of the last block.
    if (i < n) train_block_128(t + i, w + i, _mm256_castsi256_si128(e));
}

// S weight sets at once: each input vector is loaded once for all of them.
template <int S>
static inline __attribute__((target("avx2"), always_inline)) void dot_sets(const int16_t* t, int16_t* const* w,
                                                                          int32_t n, int32_t* out) {
    __m256i sum[S];
    for (int k = 0; k < S; ++k) sum[k] = _mm256_setzero_si256();
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i x = _mm256_loadu_si256((const __m256i*)(t + i));
        for (int k = 0; k < S; ++k) {
            __m256i p = _mm256_madd_epi16(x, _mm256_loadu_si256((const __m256i*)(w[k] + i)));
            sum[k] = _mm256_add_epi32(sum[k], _mm256_srai_epi32(p, 8));
        }
    }
    for (int k = 0; k < S; ++k) {
        __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum[k]), _mm256_extracti128_si256(sum[k], 1));
        // i still marks the end of the wide steps, so every set adds the same last block of t.
        if (i < n) s = _mm_add_epi32(s, dot_block_128(t + i, w[k] + i));
        out[k] = sum_lanes_128(s);
    }
}

// The doubled input is shared by all sets, while each set has its own error vector, so w[k] ends
// as train_avx2 would leave it with err[k].
template <int S>
static inline __attribute__((target("avx2"), always_inline)) void train_sets(const int16_t* t, int16_t* const* w,
                                                                            int32_t n, const int32_t* err) {
    __m256i e[S];
    for (int k = 0; k < S; ++k) e[k] = _mm256_set1_epi16(int16_t(err[k]));
    const __m256i one = _mm256_set1_epi16(1);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i a = _mm256_loadu_si256((const __m256i*)(t + i));
        a = _mm256_adds_epi16(a, a);
        for (int k = 0; k < S; ++k) {
            __m256i b = _mm256_srai_epi16(_mm256_adds_epi16(_mm256_mulhi_epi16(a, e[k]), one), 1);
            __m256i* wp = (__m256i*)(w[k] + i);
            _mm256_storeu_si256(wp, _mm256_adds_epi16(_mm256_loadu_si256(wp), b));
        }
    }
    if (i < n)
        for (int k = 0; k < S; ++k) train_block_128(t + i, w[k] + i, _mm256_castsi256_si128(e[k]));
}

// Up to eight sets per pass (eight sums and an input fit in the registers).
extern "C" __attribute__((target("avx2")))
void dot_product_sets_avx2(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out) {
    n = (n + 7) & ~7;
    // Eleven sets run as a pass of eight and a pass of three; then sets is -5 and the loop ends.
    // Zero sets touch nothing.
    for (; sets > 0; sets -= 8, w += 8, out += 8) {
        switch (sets < 8 ? sets : 8) {
            case 1: dot_sets<1>(t, w, n, out); break;
            case 2: dot_sets<2>(t, w, n, out); break;
            case 3: dot_sets<3>(t, w, n, out); break;
            case 4: dot_sets<4>(t, w, n, out); break;
            case 5: dot_sets<5>(t, w, n, out); break;
            case 6: dot_sets<6>(t, w, n, out); break;
            case 7: dot_sets<7>(t, w, n, out); break;
            default: dot_sets<8>(t, w, n, out); break;
        }
    }
}

extern "C" __attribute__((target("avx2")))
void train_sets_avx2(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err) {
    n = (n + 7) & ~7;
    // err advances together with w, so each set keeps its own error in later passes.
    for (; sets > 0; sets -= 8, w += 8, err += 8) {
        switch (sets < 8 ? sets : 8) {
            case 1: train_sets<1>(t, w, n, err); break;
            case 2: train_sets<2>(t, w, n, err); break;
            case 3: train_sets<3>(t, w, n, err); break;
            case 4: train_sets<4>(t, w, n, err); break;
            case 5: train_sets<5>(t, w, n, err); break;
            case 6: train_sets<6>(t, w, n, err); break;
            case 7: train_sets<7>(t, w, n, err); break;
            default: train_sets<8>(t, w, n, err); break;
        }
    }
}
#endif
