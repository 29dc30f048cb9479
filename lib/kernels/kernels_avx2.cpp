// SPDX-License-Identifier: LGPL-3.0-or-later
// 256-bit vector kernels: sixteen 16-bit lanes per step, one 128-bit block
// for an odd block at the end; the context inputs eight contexts at a time.
#include "kernels/kernel_forms.h"

#include <cstring>

#if VORLIX_X86_KERNELS
#include "kernels/lanes_256.h"
#define VORLIX_FORM_TARGET __attribute__((target("avx2")))
#include "kernels/kernel_template.h"

namespace vorlix {

namespace {

// Eight contexts' six inputs: the pairs (0,1), (2,3), (4,5) as 32-bit lanes,
// interleaved three ways into 24 lanes.
VORLIX_FORM void context_inputs_8(
    const uint32_t* run, const int32_t* states, const uint16_t* probs, __m256i partial_byte, __m128i byte_shift,
    __m128i bit_shift, const int16_t* logit, __m256i no_zeros, __m256i no_ones, int16_t* out) {
    const __m256i full = _mm256_set1_epi32(255);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i p = _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)probs));
    const __m256i hq = _mm256_srli_epi32(p, 8);
    // The table look-ups lane by lane: measured faster here than gathers.
    const __m256i st = _mm256_srai_epi32(
        _mm256_setr_epi32(logit[probs[0] >> 4], logit[probs[1] >> 4], logit[probs[2] >> 4], logit[probs[3] >> 4],
                          logit[probs[4] >> 4], logit[probs[5] >> 4], logit[probs[6] >> 4], logit[probs[7] >> 4]),
        2);
    // Whether each state has seen no zeros, no ones: with each 256-bit mask
    // as eight 32-bit words, bit s & 31 of word s >> 5 (states are 0..255).
    // The word by a lane permute, its bit moved to the sign and spread.
    const __m256i s = _mm256_loadu_si256((const __m256i*)states);
    const __m256i word = _mm256_srli_epi32(s, 5);
    const __m256i to_sign = _mm256_andnot_si256(s, _mm256_set1_epi32(31));  // 31 - (s & 31)
    const __m256i zm = _mm256_srai_epi32(_mm256_sllv_epi32(_mm256_permutevar8x32_epi32(no_zeros, word), to_sign), 31);
    const __m256i om = _mm256_srai_epi32(_mm256_sllv_epi32(_mm256_permutevar8x32_epi32(no_ones, word), to_sign), 31);
    // Run input: +-strength by the run byte's next bit, 0 where it disagrees.
    const __m256i rw = _mm256_loadu_si256((const __m256i*)run);
    const __m256i byte = _mm256_srli_epi32(rw, 16);
    const __m256i agree =
        _mm256_cmpeq_epi32(_mm256_srl_epi32(_mm256_add_epi32(byte, _mm256_set1_epi32(256)), byte_shift), partial_byte);
    const __m256i sign = _mm256_sub_epi32(_mm256_slli_epi32(_mm256_and_si256(_mm256_srl_epi32(byte, bit_shift), one), 1), one);
    const __m256i r = _mm256_and_si256(_mm256_sign_epi32(_mm256_and_si256(rw, _mm256_set1_epi32(0xFFFF)), sign), agree);

    const __m256i nhq = _mm256_sub_epi32(full, hq);
    const __m256i in2 = _mm256_sub_epi32(_mm256_add_epi32(hq, hq), full);
    const __m256i in3 = _mm256_sign_epi32(st, _mm256_sub_epi32(om, zm));
    const __m256i in4 = _mm256_sub_epi32(_mm256_and_si256(hq, zm), _mm256_and_si256(nhq, om));
    const __m256i in5 = _mm256_sub_epi32(_mm256_and_si256(hq, om), _mm256_and_si256(nhq, zm));
    const __m256i a = _mm256_blend_epi16(r, _mm256_slli_epi32(st, 16), 0xAA);
    const __m256i b = _mm256_blend_epi16(in2, _mm256_slli_epi32(in3, 16), 0xAA);
    const __m256i c = _mm256_blend_epi16(in4, _mm256_slli_epi32(in5, 16), 0xAA);
    const __m256i i0 = _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2);
    const __m256i i1 = _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5);
    const __m256i i2 = _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7);
    __m256i o0 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, i0), _mm256_permutevar8x32_epi32(b, i0), 0x92);
    o0 = _mm256_blend_epi32(o0, _mm256_permutevar8x32_epi32(c, i0), 0x24);
    __m256i o1 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, i1), _mm256_permutevar8x32_epi32(b, i1), 0x24);
    o1 = _mm256_blend_epi32(o1, _mm256_permutevar8x32_epi32(c, i1), 0x49);
    __m256i o2 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, i2), _mm256_permutevar8x32_epi32(b, i2), 0x49);
    o2 = _mm256_blend_epi32(o2, _mm256_permutevar8x32_epi32(c, i2), 0x92);
    _mm256_storeu_si256((__m256i*)out, o0);
    _mm256_storeu_si256((__m256i*)(out + 16), o1);
    _mm256_storeu_si256((__m256i*)(out + 32), o2);
}

// Copies 12..84 bytes (one to seven contexts) with two or three fixed-size
// moves that may overlap, rather than a library call of variable length.
VORLIX_FORM void copy_last_group(int16_t* dst, const int16_t* src,
                                                                                  int32_t bytes) {
    char* d = reinterpret_cast<char*>(dst);
    const char* s = reinterpret_cast<const char*>(src);
    if (bytes <= 16) {
        memcpy(d, s, 8);
        memcpy(d + bytes - 8, s + bytes - 8, 8);
    } else if (bytes <= 32) {
        memcpy(d, s, 16);
        memcpy(d + bytes - 16, s + bytes - 16, 16);
    } else {
        memcpy(d, s, 32);
        if (bytes > 64) memcpy(d + 32, s + 32, 32);
        memcpy(d + bytes - 32, s + bytes - 32, 32);
    }
}

VORLIX_FORM_TARGET void context_inputs_avx2(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                         int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables, int16_t* out) {
    const int16_t* const logit = tables->logit;
    const __m256i no_zeros = _mm256_loadu_si256((const __m256i*)tables->one_sided);
    const __m256i no_ones = _mm256_loadu_si256((const __m256i*)(tables->one_sided + 16));
    const __m256i pb = _mm256_set1_epi32(partial_byte);
    const __m128i byte_shift = _mm_cvtsi32_si128(8 - bit_index);
    const __m128i bit_shift = _mm_cvtsi32_si128(7 - bit_index);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8)
        context_inputs_8(run + k, states + k, probs + k, pb, byte_shift, bit_shift, logit, no_zeros, no_ones, out + 6 * k);
    if (k < n) {
        // The last group through a buffer: nothing past out[6n) is written.
        int16_t rest[48];
        context_inputs_8(run + k, states + k, probs + k, pb, byte_shift, bit_shift, logit, no_zeros, no_ones, rest);
        copy_last_group(out + 6 * k, rest, 12 * (n - k));
    }
}

VORLIX_FORM_TARGET int32_t dot_product_avx2(const int16_t* t, const int16_t* w, int32_t n) {
    return dot_product_form<Lanes256>(t, w, n);
}
VORLIX_FORM_TARGET void train_avx2(const int16_t* t, int16_t* w, int32_t n, int32_t err) {
    train_form<Lanes256>(t, w, n, err);
}
VORLIX_FORM_TARGET void dot_product_sets_avx2(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n,
                                              int32_t* out) {
    dot_product_sets_form<Lanes256>(t, w, sets, n, out);
}
VORLIX_FORM_TARGET void train_sets_avx2(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n,
                                        const int32_t* err) {
    train_sets_form<Lanes256>(t, w, sets, n, err);
}

bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace

const KernelForm avx2_kernels = {"avx2",          has_avx2,        dot_product_avx2,     train_avx2,
                                 dot_product_sets_avx2, train_sets_avx2, context_inputs_avx2};

}  // namespace vorlix
#endif
