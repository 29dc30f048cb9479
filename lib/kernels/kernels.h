// SPDX-License-Identifier: LGPL-3.0-or-later
// The vector kernels, in the object vorasm-x86_64: the mixer's two,
// in single- and many-set forms, and the context maps' input arithmetic.
// These entry points run the process's form (chosen_kernel_form); the mixer
// and the context maps call the form of their coding through its table.
#pragma once
#include <cstdint>

namespace vorlix {

// Sum over pairs of (t[2k]*w[2k] + t[2k+1]*w[2k+1]) >> 8; n rounded up to 8.
int32_t dot_product(const int16_t* t, const int16_t* w, int32_t n);
// w[i] += ((2*t[i] * err) >> 16 + 1) >> 1, all saturating to 16 bits.
void train(const int16_t* t, int16_t* w, int32_t n, int32_t err);

// The same for several weight sets over one input vector: out[k] is
// dot_product(t, w[k], n), and train_sets trains w[k] with err[k], k < sets.
// The results equal those of the single-set kernels called in turn.
void dot_product_sets(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out);
void train_sets(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err);

// Tables of the context-input kernel.
struct ContextInputTables {
    const int16_t* logit;    // 4096 stretched probabilities
    const uint8_t* history;  // per bit-history state s: history[4s + 2], [4s + 3] its zeros, ones
    // The same as bits, for the vector forms: bit s & 15 of one_sided[s >> 4]
    // is set where history[4s + 2] is 0, bit s & 15 of one_sided[16 + (s >> 4)]
    // where history[4s + 3] is 0.
    const uint16_t* one_sided;
};

// The six mixer inputs of each context k < n for bit bit_index of a byte
// whose bits so far (with a leading 1) are partial_byte, written to
// out[6k..6k+5]. First the run input: with run[k] = weight | byte << 16, it
// is the weight, negated when the byte's next bit is 0, while the byte's
// first bit_index bits agree with partial_byte, else 0. Then, with
// q = probs[k] >> 4, hq = q >> 4, st = logit[q] >> 2 and z, o = whether
// bit-history state states[k] has seen no zeros, no ones: st, 2hq - 255,
// st (z - o), z hq - o (255 - hq), o hq - z (255 - hq). run, states and
// probs must be readable up to n rounded up to 8.
void context_inputs(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n, int32_t partial_byte,
                    int32_t bit_index, const ContextInputTables* tables, int16_t* out);

}  // namespace vorlix
