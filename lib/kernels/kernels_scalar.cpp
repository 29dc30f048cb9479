// SPDX-License-Identifier: LGPL-3.0-or-later
// Portable kernels: the reference arithmetic of every kernel.
#include "kernels/context_input_arithmetic.h"
#include "kernels/kernel_forms.h"

namespace vorlix {

namespace {

int32_t saturate16(int32_t x) { return x > 32767 ? 32767 : x < -32768 ? -32768 : x; }

// n is rounded up to a multiple of 8, so t and w must be readable that far: n = 9 reads 16 values.
// Each pair sum loses its low 8 bits before it is added, so two pairs of 128 give 0, not 1.
int32_t dot_product_scalar(const int16_t* t, const int16_t* w, int32_t n) {
    n = (n + 7) & ~7;
    int32_t sum = 0;
    // The pair sum wraps like the vector multiply-add: (-32768)^2 * 2 = -2^31.
    for (int32_t i = 0; i < n; i += 2) sum += (t[i] * w[i] + t[i + 1] * w[i + 1]) >> 8;
    return sum;
}

void train_scalar(const int16_t* t, int16_t* w, int32_t n, int32_t err) {
    n = (n + 7) & ~7;
    // Only the low 16 bits of err count, read as signed: 40000 acts as -25536.
    int32_t e = int16_t(err);
    for (int32_t i = 0; i < n; ++i) {
        int32_t a = saturate16(t[i] + t[i]);
        int32_t b = (a * e) >> 16;
        // Adding 1 before halving rounds the step: t = 1000 and err = 1000 give a = 2000, b = 30,
        // then 31 >> 1 = 15.
        b = saturate16(b + 1) >> 1;
        w[i] = int16_t(saturate16(w[i] + b));
    }
}

// The many-set kernels as the single-set ones in turn.
void dot_product_sets_scalar(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out) {
    for (int32_t k = 0; k < sets; ++k) out[k] = dot_product_scalar(t, w[k], n);
}

void train_sets_scalar(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err) {
    for (int32_t k = 0; k < sets; ++k) train_scalar(t, w[k], n, err[k]);
}

// Lets the search through kernel_forms end here, at its last entry, when no vector form was taken.
bool always() { return true; }

}  // namespace

// Unlike the other kernels, n is not rounded up: exactly 6n values are written.
void context_inputs_scalar(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                           int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables, int16_t* out) {
    for (int32_t k = 0; k < n; ++k)
        context_inputs_one(run[k], states[k], probs[k], partial_byte, bit_index, *tables, out + 6 * k);
}

const KernelForm scalar_kernels = {"scalar",         always,           dot_product_scalar,   train_scalar,
                                   dot_product_sets_scalar, train_sets_scalar, context_inputs_scalar};

}  // namespace vorlix
