// The mixer's two vector kernels, exported by the object vorasm-x86_64.
#pragma once
#include <cstdint>

extern "C" {
// Sum over pairs of (t[2k]*w[2k] + t[2k+1]*w[2k+1]) >> 8; n rounded up to 8.
int32_t dot_product(const int16_t* t, const int16_t* w, int32_t n);
// w[i] += ((2*t[i] * err) >> 16 + 1) >> 1, all saturating to 16 bits.
void train(const int16_t* t, int16_t* w, int32_t n, int32_t err);

// The same for several weight sets over one input vector: out[k] is
// dot_product(t, w[k], n), and train_sets trains w[k] with err[k], k < sets.
// The results equal those of the single-set kernels called in turn.
void dot_product_sets(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out);
void train_sets(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err);
}
