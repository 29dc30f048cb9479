// SPDX-License-Identifier: LGPL-3.0-or-later
// 512-bit vector kernels (AVX-512 F, BW and VL; x86-64 only): thirty-two
// 16-bit lanes per step, the last blocks of sixteen and eight in 256 and 128
// bits; the context inputs sixteen contexts at a time in 16-bit lanes.
#include "kernels/kernel_forms.h"

#if VORLIX_AVX512_KERNELS
#include <cpuid.h>

#include "kernels/lanes_512.h"
#define VORLIX_FORM_TARGET __attribute__((target("avx512f,avx512bw,avx512vl")))
#include "kernels/kernel_template.h"

namespace vorlix {

namespace {

// Where each of the 96 outputs of sixteen contexts comes from. The six
// inputs of context c are lanes c and 16 + c of three vectors, [r | st],
// [in2 | in3] and [in4 | in5]; output 6c + j is input j of context c. Each
// of the three output vectors takes its lanes from the first two vectors
// (index 32 and up: the second) and then, where from_third is set, from the
// third.
struct Interleave {
    alignas(64) uint16_t first_two[3][32];
    alignas(64) uint16_t third[3][32];
    uint32_t from_third[3];
};

constexpr Interleave interleave = [] {
    Interleave x = {};
    for (int32_t v = 0; v < 3; ++v) {
        for (int32_t lane = 0; lane < 32; ++lane) {
            const int32_t c = (32 * v + lane) / 6, j = (32 * v + lane) % 6;
            const uint16_t index = uint16_t((j & 1) * 16 + c);
            if (j < 4) {
                x.first_two[v][lane] = uint16_t(index + (j >= 2 ? 32 : 0));
            } else {
                x.third[v][lane] = index;
                x.from_third[v] |= 1u << lane;
            }
        }
    }
    return x;
}();

// The constants of one call.
struct InputConstants {
    __m512i partial_byte;     // 16 x 32 bits
    __m128i byte_shift;       // 8 - bit_index
    __m128i bit_shift;        // 7 - bit_index
    __m256i no_zeros, no_ones;  // the one-sided bits, 16 words each
    const int16_t* logit;
};

// The stretched probabilities of the first Lookups (8 or 16) contexts, lane
// by lane (measured faster here than gathers); the other lanes are 0.
template <int Lookups>
VORLIX_FORM __m256i stretched(const uint16_t* probs, const int16_t* lg) {
    if constexpr (Lookups == 8) {
        return _mm256_zextsi128_si256(_mm_setr_epi16(lg[probs[0] >> 4], lg[probs[1] >> 4], lg[probs[2] >> 4],
                                                     lg[probs[3] >> 4], lg[probs[4] >> 4], lg[probs[5] >> 4],
                                                     lg[probs[6] >> 4], lg[probs[7] >> 4]));
    } else {
        return _mm256_setr_epi16(lg[probs[0] >> 4], lg[probs[1] >> 4], lg[probs[2] >> 4], lg[probs[3] >> 4],
                                 lg[probs[4] >> 4], lg[probs[5] >> 4], lg[probs[6] >> 4], lg[probs[7] >> 4],
                                 lg[probs[8] >> 4], lg[probs[9] >> 4], lg[probs[10] >> 4], lg[probs[11] >> 4],
                                 lg[probs[12] >> 4], lg[probs[13] >> 4], lg[probs[14] >> 4], lg[probs[15] >> 4]);
    }
}

// The 96 inputs of the contexts whose lanes are set in `live` (the first
// ones, at most Lookups of them), in three vectors. probs must be readable
// up to Lookups.
template <int Lookups>
VORLIX_FORM void context_inputs_16(const uint32_t* run, const int32_t* states, const uint16_t* probs,
                                   __mmask16 live, const InputConstants& k, __m512i out[3]) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);

    // Run input: +-weight by the run byte's next bit, 0 where it disagrees;
    // the tests in 32 bits, as the scalar form makes them.
    const __m512i rw = _mm512_maskz_loadu_epi32(live, run);
    const __m512i byte = _mm512_srli_epi32(rw, 16);
    const __mmask16 agree = _mm512_cmpeq_epi32_mask(
        _mm512_srl_epi32(_mm512_add_epi32(byte, _mm512_set1_epi32(256)), k.byte_shift), k.partial_byte);
    const __mmask16 next_one = _mm512_test_epi32_mask(_mm512_srl_epi32(byte, k.bit_shift), _mm512_set1_epi32(1));
    const __m256i weight = _mm512_cvtepi32_epi16(rw);
    const __m256i r = _mm256_mask_sub_epi16(_mm256_maskz_mov_epi16(__mmask16(agree & next_one), weight),
                                            __mmask16(agree & ~next_one), zero, weight);

    const __m256i p = _mm256_maskz_loadu_epi16(live, probs);
    const __m256i st = _mm256_srai_epi16(stretched<Lookups>(probs, k.logit), 2);
    const __m256i hq = _mm256_srli_epi16(p, 8);
    const __m256i nhq = _mm256_sub_epi16(full, hq);

    // Whether each state has seen no zeros, no ones: bit s & 15 of word s >> 4.
    const __m256i s = _mm512_cvtepi32_epi16(_mm512_maskz_loadu_epi32(live, states));
    const __m256i word = _mm256_srli_epi16(s, 4), bit = _mm256_and_si256(s, _mm256_set1_epi16(15));
    const __m256i one = _mm256_set1_epi16(1);
    const __mmask16 z = _mm256_test_epi16_mask(_mm256_srlv_epi16(_mm256_permutexvar_epi16(word, k.no_zeros), bit), one);
    const __mmask16 o = _mm256_test_epi16_mask(_mm256_srlv_epi16(_mm256_permutexvar_epi16(word, k.no_ones), bit), one);

    const __m256i in2 = _mm256_sub_epi16(_mm256_add_epi16(hq, hq), full);
    const __m256i in3 =
        _mm256_mask_sub_epi16(_mm256_maskz_mov_epi16(__mmask16(z & ~o), st), __mmask16(o & ~z), zero, st);
    const __m256i in4 = _mm256_sub_epi16(_mm256_maskz_mov_epi16(z, hq), _mm256_maskz_mov_epi16(o, nhq));
    const __m256i in5 = _mm256_sub_epi16(_mm256_maskz_mov_epi16(o, hq), _mm256_maskz_mov_epi16(z, nhq));

    const __m512i a = _mm512_inserti64x4(_mm512_castsi256_si512(r), st, 1);
    const __m512i b = _mm512_inserti64x4(_mm512_castsi256_si512(in2), in3, 1);
    const __m512i c = _mm512_inserti64x4(_mm512_castsi256_si512(in4), in5, 1);
    for (int32_t v = 0; v < 3; ++v) {
        const __m512i ab = _mm512_permutex2var_epi16(a, _mm512_load_si512(interleave.first_two[v]), b);
        out[v] = _mm512_mask_permutexvar_epi16(ab, interleave.from_third[v], _mm512_load_si512(interleave.third[v]), c);
    }
}

VORLIX_FORM_TARGET void context_inputs_avx512(const uint32_t* run, const int32_t* states, const uint16_t* probs,
                                              int32_t n, int32_t partial_byte, int32_t bit_index,
                                              const ContextInputTables* tables, int16_t* out) {
    const InputConstants k = {
        _mm512_set1_epi32(partial_byte),
        _mm_cvtsi32_si128(8 - bit_index),
        _mm_cvtsi32_si128(7 - bit_index),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tables->one_sided)),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tables->one_sided + 16)),
        tables->logit,
    };
    __m512i v[3];
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        context_inputs_16<16>(run + i, states + i, probs + i, 0xFFFF, k, v);
        for (int32_t j = 0; j < 3; ++j) _mm512_storeu_si512(out + 6 * i + 32 * j, v[j]);
    }
    if (i < n) {
        // The last contexts: masked loads and stores, nothing read past n
        // rounded up to 8 or written past out[6n).
        const int32_t left = n - i, words = 6 * left;
        const __mmask16 live = __mmask16((1u << left) - 1);
        if (left <= 8)
            context_inputs_16<8>(run + i, states + i, probs + i, live, k, v);
        else
            context_inputs_16<16>(run + i, states + i, probs + i, live, k, v);
        for (int32_t j = 0; j < 3 && words > 32 * j; ++j) {
            const int32_t w = words - 32 * j < 32 ? words - 32 * j : 32;
            _mm512_mask_storeu_epi16(out + 6 * i + 32 * j, __mmask32((uint64_t(1) << w) - 1), v[j]);
        }
    }
}

VORLIX_FORM_TARGET int32_t dot_product_avx512(const int16_t* t, const int16_t* w, int32_t n) {
    return dot_product_form<Lanes512>(t, w, n);
}
VORLIX_FORM_TARGET void train_avx512(const int16_t* t, int16_t* w, int32_t n, int32_t err) {
    train_form<Lanes512>(t, w, n, err);
}
VORLIX_FORM_TARGET void dot_product_sets_avx512(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n,
                                                int32_t* out) {
    dot_product_sets_form<Lanes512>(t, w, sets, n, out);
}
VORLIX_FORM_TARGET void train_sets_avx512(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n,
                                          const int32_t* err) {
    train_sets_form<Lanes512>(t, w, sets, n, err);
}

// The processor has every instruction set the form uses, and the system
// saves the registers they use: XCR0 bits 1 and 2 (the 128 and 256-bit
// registers), 5 (the masks), 6 and 7 (the upper halves of the 512-bit
// registers and the sixteen more of them).
bool has_avx512() {
    uint32_t a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return false;
    uint32_t xcr0, high;
    asm volatile("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
    if ((xcr0 & 0xE6) != 0xE6) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & bit_AVX512F) && (b & bit_AVX512BW) && (b & bit_AVX512VL);
}

}  // namespace

const KernelForm avx512_kernels = {"avx512",          has_avx512,        dot_product_avx512,   train_avx512,
                                   dot_product_sets_avx512, train_sets_avx512, context_inputs_avx512};

}  // namespace vorlix
#endif
