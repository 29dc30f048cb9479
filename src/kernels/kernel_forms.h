// The individual forms of the kernels behind the entry points of kernels.h.
#pragma once
#include <cstdint>

#include "kernels/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#define VORLIX_X86_KERNELS 1
#else
#define VORLIX_X86_KERNELS 0
#endif

extern "C" {
// Portable reference, and the fallback everywhere.
int32_t dot_product_scalar(const int16_t* t, const int16_t* w, int32_t n);
void train_scalar(const int16_t* t, int16_t* w, int32_t n, int32_t err);
void context_inputs_scalar(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                           int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables, int16_t* out);
#if VORLIX_X86_KERNELS
// 128-bit vectors; every x86-64 processor has them.
int32_t dot_product_sse2(const int16_t* t, const int16_t* w, int32_t n);
void train_sse2(const int16_t* t, int16_t* w, int32_t n, int32_t err);
// 256-bit vectors; only where the processor reports AVX2.
int32_t dot_product_avx2(const int16_t* t, const int16_t* w, int32_t n);
void train_avx2(const int16_t* t, int16_t* w, int32_t n, int32_t err);
// Several weight sets in one pass over the inputs.
void dot_product_sets_avx2(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out);
void train_sets_avx2(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err);
void context_inputs_avx2(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                         int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables, int16_t* out);
#endif
}

// Name of the form that dot_product and train run ("scalar", "sse2", "avx2").
const char* kernel_form_name();
// True in a build that forces the scalar form.
bool kernels_forced_portable();
