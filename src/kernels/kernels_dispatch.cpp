// The kernels' entry points: the first call asks the processor which form it
// supports and stores it; later calls go straight to that form.
#include "kernels/kernels.h"
#include "kernels/kernel_forms.h"

using DotProductFn = int32_t (*)(const int16_t*, const int16_t*, int32_t);
using TrainFn = void (*)(const int16_t*, int16_t*, int32_t, int32_t);
using DotProductSetsFn = void (*)(const int16_t*, int16_t* const*, int32_t, int32_t, int32_t*);
using TrainSetsFn = void (*)(const int16_t*, int16_t* const*, int32_t, int32_t, const int32_t*);
using ContextInputsFn = void (*)(const uint32_t*, const int32_t*, const uint16_t*, int32_t, int32_t, int32_t,
                                 const ContextInputTables*, int16_t*);

// Declared ahead because the pointers below start out at these functions, while their bodies call
// through those same pointers.
static int32_t dot_product_first(const int16_t* t, const int16_t* w, int32_t n);
static void train_first(const int16_t* t, int16_t* w, int32_t n, int32_t err);

// Until the first kernel call, each pointer leads to its _first function, which runs choose_form
// and then repeats the call through the replaced pointer. Later calls cost one indirect jump and
// no test.
static DotProductFn dot_product_form = dot_product_first;
static TrainFn train_form = train_first;
// Null means that choose_form has not run yet; kernel_form_name relies on this.
static const char* form_name = nullptr;

// Where a form has no many-set version: the chosen single-set form in turn.
static void dot_product_sets_each(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out) {
    // Reached only after choose_form has stored it in the set pointer, so dot_product_form already
    // names a real kernel here.
    for (int32_t k = 0; k < sets; ++k) out[k] = dot_product_form(t, w[k], n);
}

static void train_sets_each(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err) {
    // Each set is trained with its own error, in the order of k.
    for (int32_t k = 0; k < sets; ++k) train_form(t, w[k], n, err[k]);
}

static void dot_product_sets_first(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out);
static void train_sets_first(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err);

static DotProductSetsFn dot_product_sets_form = dot_product_sets_first;
static TrainSetsFn train_sets_form = train_sets_first;

static void context_inputs_first(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                                 int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables,
                                 int16_t* out);
static ContextInputsFn context_inputs_form = context_inputs_first;

// Replaces all five pointers and the name together, so whichever kernel is called first settles
// the form for the others too. The scalar forms go in first as a complete set, and a better
// processor then overrides what it has a version for. Running it again stores the same values.
static void choose_form() {
    dot_product_form = dot_product_scalar;
    train_form = train_scalar;
    dot_product_sets_form = dot_product_sets_each;
    train_sets_form = train_sets_each;
    context_inputs_form = context_inputs_scalar;  // (its vector form is 256-bit only)
    form_name = "scalar";
#if VORLIX_X86_KERNELS && !defined(VORLIX_PORTABLE)
    // Fills in the processor data that __builtin_cpu_supports reads; this matters when a kernel is
    // first called from a static initializer that runs before the compiler runtime's own setup.
    __builtin_cpu_init();
    // AVX2 has to be tested first: a processor with it reports SSE2 as well, so the opposite order
    // would never reach the wider form.
    if (__builtin_cpu_supports("avx2")) {
        dot_product_form = dot_product_avx2;
        train_form = train_avx2;
        dot_product_sets_form = dot_product_sets_avx2;
        train_sets_form = train_sets_avx2;
        context_inputs_form = context_inputs_avx2;
        form_name = "avx2";
    } else if (__builtin_cpu_supports("sse2")) {
        // The set pointers stay on the _each functions, which call through the two pointers
        // changed here and so run the SSE2 kernels set by set. The context inputs stay scalar.
        dot_product_form = dot_product_sse2;
        train_form = train_sse2;
        form_name = "sse2";
    }
#endif
}

static int32_t dot_product_first(const int16_t* t, const int16_t* w, int32_t n) {
    // The choice must come before the call below: with the pointer unchanged, this function would
    // call itself without end.
    choose_form();
    return dot_product_form(t, w, n);
}

static void train_first(const int16_t* t, int16_t* w, int32_t n, int32_t err) {
    choose_form();
    train_form(t, w, n, err);
}

static void dot_product_sets_first(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out) {
    choose_form();
    dot_product_sets_form(t, w, sets, n, out);
}

static void train_sets_first(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err) {
    choose_form();
    train_sets_form(t, w, sets, n, err);
}

static void context_inputs_first(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                                 int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables,
                                 int16_t* out) {
    // Choosing here also settles the dot product and training forms, even if none of those has
    // been called yet.
    choose_form();
    context_inputs_form(run, states, probs, n, partial_byte, bit_index, tables, out);
}

extern "C" void context_inputs(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                               int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables,
                               int16_t* out) {
    context_inputs_form(run, states, probs, n, partial_byte, bit_index, tables, out);
}

extern "C" void dot_product_sets(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out) {
    dot_product_sets_form(t, w, sets, n, out);
}

extern "C" void train_sets(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err) {
    train_sets_form(t, w, sets, n, err);
}

extern "C" int32_t dot_product(const int16_t* t, const int16_t* w, int32_t n) {
    return dot_product_form(t, w, n);
}

extern "C" void train(const int16_t* t, int16_t* w, int32_t n, int32_t err) { train_form(t, w, n, err); }

const char* kernel_form_name() {
    // Asking for the name before any kernel has run makes the choice now, so the name returned is
    // that of the form later calls use.
    if (!form_name) choose_form();
    return form_name;
}

// Settled when this unit is compiled; with VORLIX_PORTABLE defined, choose_form also leaves out
// the processor test and stays scalar.
bool kernels_forced_portable() {
#ifdef VORLIX_PORTABLE
    return true;
#else
    return false;
#endif
}
