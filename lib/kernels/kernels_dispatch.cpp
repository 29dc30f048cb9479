// SPDX-License-Identifier: LGPL-3.0-or-later
// The choice of a kernel form, and the entry points of kernels.h, which run
// the process's form.
#include "kernels/kernel_forms.h"

#include <cstdio>
#include <cstring>

#include "base/coding_resources.h"
#include "base/failure.h"

namespace vorlix {

// VORLIX_KERNEL_FORM_NAME, when the build defines it, names the one form the
// whole program runs ("scalar", "sse2", "avx2", "avx512").

const KernelForm* const kernel_forms[] = {
#if VORLIX_AVX512_KERNELS
    &avx512_kernels,
#endif
#if VORLIX_X86_KERNELS
    &avx2_kernels,
    &sse2_kernels,
#endif
    &scalar_kernels,
};
const int32_t kernel_form_count = int32_t(sizeof kernel_forms / sizeof kernel_forms[0]);

const char* forced_kernel_form() {
#ifdef VORLIX_KERNEL_FORM_NAME
    return VORLIX_KERNEL_FORM_NAME;
#else
    return nullptr;
#endif
}

namespace {

struct FeatureName {
    const char* name;  // as in the lists and the forms' names
    uint32_t feature;
};

constexpr FeatureName feature_names[] = {
    {"sse2", kernel_feature_sse2},
    {"avx2", kernel_feature_avx2},
    {"avx512", kernel_feature_avx512},
};

uint32_t feature_of_name(const char* name, size_t length) {
    for (const FeatureName& f : feature_names)
        if (std::strlen(f.name) == length && std::memcmp(f.name, name, length) == 0) return f.feature;
    return 0;
}

}  // namespace

uint32_t kernel_form_feature(const KernelForm& form) { return feature_of_name(form.name, std::strlen(form.name)); }

// A build that forces a form this processor lacks refuses to code rather
// than fault on an unknown instruction or test another form unnoticed.
const KernelForm* choose_kernel_form(const char* forced, uint32_t disabled_features, char* refusal,
                                     size_t refusal_size) {
    for (const KernelForm* f : kernel_forms) {
        if (forced && std::strcmp(f->name, forced) != 0) continue;
        if (!(kernel_form_feature(*f) & disabled_features) && f->supported()) return f;
        if (forced) break;
    }
    if (!forced) return &scalar_kernels;
    if (refusal_size > 0)
        std::snprintf(refusal, refusal_size, "This build runs the %s kernels, which this processor lacks", forced);
    return nullptr;
}

uint32_t kernel_features_from_names(const char* list, bool* ok) {
    *ok = true;
    if (!*list) return 0;
    uint32_t features = 0;
    for (const char* p = list;; ++p) {
        const char* end = std::strchr(p, ',');
        const size_t length = end ? size_t(end - p) : std::strlen(p);
        const uint32_t feature = feature_of_name(p, length);
        if (!feature) {
            *ok = false;
            return 0;
        }
        features |= feature;
        if (!end) return features;
        p = end;
    }
}

namespace {

// The process's choice, made once (a thread-safe static); a refusal is kept
// and reported by every call rather than thrown from the initialisation.
struct ProcessChoice {
    const KernelForm* form;
    char refusal[96];
};

const ProcessChoice& process_choice() {
    static const ProcessChoice choice = [] {
        ProcessChoice c = {};
        c.form = choose_kernel_form(forced_kernel_form(), 0, c.refusal, sizeof c.refusal);
        return c;
    }();
    return choice;
}

}  // namespace

const KernelForm& chosen_kernel_form() {
    const ProcessChoice& c = process_choice();
    if (!c.form) fail(c.refusal);
    return *c.form;
}

const char* kernel_form_name() { return chosen_kernel_form().name; }

const KernelForm& current_kernel_form() {
    const KernelForm* const own = current_resources().kernels;
    return own ? *own : chosen_kernel_form();
}

int32_t dot_product(const int16_t* t, const int16_t* w, int32_t n) { return chosen_kernel_form().dot_product(t, w, n); }

void train(const int16_t* t, int16_t* w, int32_t n, int32_t err) { chosen_kernel_form().train(t, w, n, err); }

void dot_product_sets(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out) {
    chosen_kernel_form().dot_product_sets(t, w, sets, n, out);
}

void train_sets(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err) {
    chosen_kernel_form().train_sets(t, w, sets, n, err);
}

void context_inputs(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                    int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables, int16_t* out) {
    chosen_kernel_form().context_inputs(run, states, probs, n, partial_byte, bit_index, tables, out);
}

}  // namespace vorlix
