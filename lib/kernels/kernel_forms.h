// SPDX-License-Identifier: LGPL-3.0-or-later
// The forms of the kernels: the scalar reference and the vector forms, one
// table of entry points each, and the choice among them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernels/kernels.h"

namespace vorlix {

#if defined(__x86_64__) || defined(__i386__)
#define VORLIX_X86_KERNELS 1
#else
#define VORLIX_X86_KERNELS 0
#endif
// The 512-bit form only in the 64-bit builds: the 32-bit Windows builds keep
// their 128 and 256-bit forms.
#if defined(__x86_64__)
#define VORLIX_AVX512_KERNELS 1
#else
#define VORLIX_AVX512_KERNELS 0
#endif

using DotProductFn = int32_t (*)(const int16_t* t, const int16_t* w, int32_t n);
using TrainFn = void (*)(const int16_t* t, int16_t* w, int32_t n, int32_t err);
using DotProductSetsFn = void (*)(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out);
using TrainSetsFn = void (*)(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err);
using ContextInputsFn = void (*)(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                                 int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables,
                                 int16_t* out);

// One form of every kernel, with the same results as every other form.
struct KernelForm {
    const char* name;       // "scalar", "sse2", "avx2", "avx512"
    bool (*supported)();    // whether this processor can run it
    DotProductFn dot_product;
    TrainFn train;
    DotProductSetsFn dot_product_sets;
    TrainSetsFn train_sets;
    ContextInputsFn context_inputs;
};

// Portable reference, and the fallback everywhere.
extern const KernelForm scalar_kernels;
// The scalar context inputs, also used by the forms without a vector one.
void context_inputs_scalar(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                           int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables, int16_t* out);
#if VORLIX_X86_KERNELS
extern const KernelForm sse2_kernels;  // 128-bit vectors; every x86-64 processor has them
extern const KernelForm avx2_kernels;  // 256-bit vectors; only where the processor reports AVX2
#endif
#if VORLIX_AVX512_KERNELS
// 512-bit vectors; only where the processor reports AVX-512 F, BW and VL and
// the system saves the 512-bit registers.
extern const KernelForm avx512_kernels;
#endif

// Every form built into the program, best first; the last is the scalar one.
extern const KernelForm* const kernel_forms[];
extern const int32_t kernel_form_count;

// The processor features of the vector forms, one bit each, to leave a form
// out of the choice (the scalar form needs none).
constexpr uint32_t kernel_feature_sse2 = 1;
constexpr uint32_t kernel_feature_avx2 = 2;
constexpr uint32_t kernel_feature_avx512 = 4;

// The feature bit of `form` (0 for the scalar one).
uint32_t kernel_form_feature(const KernelForm& form);

// The form named `forced`, or for a null `forced` the best one the processor
// runs, leaving out every form whose feature is in `disabled_features`. Null
// where the forced form cannot run here (unknown, not built, not supported
// or disabled), with "This build runs the NAME kernels, which this processor
// lacks" written to `refusal` (cut to refusal_size). The automatic choice
// always finds a form: the scalar one at worst.
const KernelForm* choose_kernel_form(const char* forced, uint32_t disabled_features, char* refusal,
                                     size_t refusal_size);

// The features of a comma-separated list of names ("avx512,avx2"; also
// "sse2"; "" gives 0). An unknown or empty name sets *ok to false and gives 0.
uint32_t kernel_features_from_names(const char* list, bool* ok);

// The process's form, which the entry points of kernels.h and every coding
// without a form of its own run: the one the build forces, else the best one
// the processor supports. Chosen once, safely from any thread; where the
// forced form cannot run, every call fails (RunFailure) with the refusal.
const KernelForm& chosen_kernel_form();
// Its name ("scalar", "sse2", "avx2", "avx512").
const char* kernel_form_name();
// The form of the resources current on this thread, else the process's: the
// one a mixer or a context map made now runs.
const KernelForm& current_kernel_form();
// The form the build forces (VORLIX_KERNEL_FORM), or null for the automatic choice.
const char* forced_kernel_form();

}  // namespace vorlix
