// SPDX-License-Identifier: LGPL-3.0-or-later
// 128-bit vector kernels: eight 16-bit lanes per step. The context inputs
// have no 128-bit form and use the scalar one.
#include "kernels/kernel_forms.h"

#if VORLIX_X86_KERNELS
#include "kernels/lanes_128.h"
// The Lanes128 operations are always_inline with target sse2, and a compiler may refuse to inline
// them into a function without that target, so each kernel below carries it.
#define VORLIX_FORM_TARGET __attribute__((target("sse2")))
#include "kernels/kernel_template.h"

namespace vorlix {

namespace {

VORLIX_FORM_TARGET int32_t dot_product_sse2(const int16_t* t, const int16_t* w, int32_t n) {
    return dot_product_form<Lanes128>(t, w, n);
}
VORLIX_FORM_TARGET void train_sse2(const int16_t* t, int16_t* w, int32_t n, int32_t err) {
    train_form<Lanes128>(t, w, n, err);
}
VORLIX_FORM_TARGET void dot_product_sets_sse2(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n,
                                              int32_t* out) {
    dot_product_sets_form<Lanes128>(t, w, sets, n, out);
}
VORLIX_FORM_TARGET void train_sets_sse2(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n,
                                        const int32_t* err) {
    train_sets_form<Lanes128>(t, w, sets, n, err);
}

bool has_sse2() {
    // Fills the processor data that the next line reads, so the answer also holds if this runs
    // before the runtime's own constructors.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
}

}  // namespace

// The name is also a key: it must match an entry of feature_names, or disabling that feature would
// no longer exclude this form.
const KernelForm sse2_kernels = {"sse2",          has_sse2,        dot_product_sse2,     train_sse2,
                                 dot_product_sets_sse2, train_sets_sse2, context_inputs_scalar};

}  // namespace vorlix
#endif
