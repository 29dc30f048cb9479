// The kernels' entry points: the first call chooses the form, once, and
// stores its entry points; later calls go straight to that form.
#include "kernels/kernel_forms.h"

#include <cstdio>
#include <cstring>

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

// The message of a forced form the processor cannot run.
char refusal[96];

// The forced form, or the best one the processor runs. A build that forces
// a form this processor lacks ends the run at the first coded bit, with a
// message, rather than fault on an unknown instruction or test another form
// unnoticed.
const KernelForm* choose_form() {
    const char* forced = forced_kernel_form();
    for (const KernelForm* f : kernel_forms) {
        if (forced && std::strcmp(f->name, forced) != 0) continue;
        if (f->supported()) return f;
        if (forced) {
            std::snprintf(refusal, sizeof refusal, "This build runs the %s kernels, which this processor lacks",
                          f->name);
            fail(refusal);
        }
    }
    return &scalar_kernels;
}

int32_t dot_product_first(const int16_t* t, const int16_t* w, int32_t n);
void train_first(const int16_t* t, int16_t* w, int32_t n, int32_t err);
void dot_product_sets_first(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out);
void train_sets_first(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err);
void context_inputs_first(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                          int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables, int16_t* out);

// The entry points in use; each starts at the choice.
constexpr KernelForm first_call = {"", nullptr, dot_product_first, train_first, dot_product_sets_first,
                               train_sets_first, context_inputs_first};
KernelForm in_use = first_call;
const KernelForm* chosen = nullptr;

void choose_once() {
    if (chosen) return;
    chosen = choose_form();
    in_use = *chosen;
}

int32_t dot_product_first(const int16_t* t, const int16_t* w, int32_t n) {
    choose_once();
    return in_use.dot_product(t, w, n);
}
void train_first(const int16_t* t, int16_t* w, int32_t n, int32_t err) {
    choose_once();
    in_use.train(t, w, n, err);
}
void dot_product_sets_first(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out) {
    choose_once();
    in_use.dot_product_sets(t, w, sets, n, out);
}
void train_sets_first(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err) {
    choose_once();
    in_use.train_sets(t, w, sets, n, err);
}
void context_inputs_first(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                          int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables, int16_t* out) {
    choose_once();
    in_use.context_inputs(run, states, probs, n, partial_byte, bit_index, tables, out);
}

}  // namespace

const KernelForm& chosen_kernel_form() {
    choose_once();
    return *chosen;
}

const char* kernel_form_name() { return chosen_kernel_form().name; }

int32_t dot_product(const int16_t* t, const int16_t* w, int32_t n) { return in_use.dot_product(t, w, n); }

void train(const int16_t* t, int16_t* w, int32_t n, int32_t err) { in_use.train(t, w, n, err); }

void dot_product_sets(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out) {
    in_use.dot_product_sets(t, w, sets, n, out);
}

void train_sets(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err) {
    in_use.train_sets(t, w, sets, n, err);
}

void context_inputs(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                               int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables,
                               int16_t* out) {
    in_use.context_inputs(run, states, probs, n, partial_byte, bit_index, tables, out);
}

}  // namespace vorlix
