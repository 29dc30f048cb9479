// dot_product and train: the first call asks the processor which form it
// supports and stores it; later calls go straight to that form.
#include "kernels/kernels.h"
#include "kernels/kernel_forms.h"

using DotProductFn = int32_t (*)(const int16_t*, const int16_t*, int32_t);
using TrainFn = void (*)(const int16_t*, int16_t*, int32_t, int32_t);

static int32_t dot_product_first(const int16_t* t, const int16_t* w, int32_t n);
static void train_first(const int16_t* t, int16_t* w, int32_t n, int32_t err);

static DotProductFn dot_product_form = dot_product_first;
static TrainFn train_form = train_first;
static const char* form_name = nullptr;

static void choose_form() {
    dot_product_form = dot_product_scalar;
    train_form = train_scalar;
    form_name = "scalar";
#if VORLIX_X86_KERNELS && !defined(VORLIX_PORTABLE)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        dot_product_form = dot_product_avx2;
        train_form = train_avx2;
        form_name = "avx2";
    } else if (__builtin_cpu_supports("sse2")) {
        dot_product_form = dot_product_sse2;
        train_form = train_sse2;
        form_name = "sse2";
    }
#endif
}

static int32_t dot_product_first(const int16_t* t, const int16_t* w, int32_t n) {
    choose_form();
    return dot_product_form(t, w, n);
}

static void train_first(const int16_t* t, int16_t* w, int32_t n, int32_t err) {
    choose_form();
    train_form(t, w, n, err);
}

extern "C" int32_t dot_product(const int16_t* t, const int16_t* w, int32_t n) {
    return dot_product_form(t, w, n);
}

extern "C" void train(const int16_t* t, int16_t* w, int32_t n, int32_t err) { train_form(t, w, n, err); }

const char* kernel_form_name() {
    if (!form_name) choose_form();
    return form_name;
}

bool kernels_forced_portable() {
#ifdef VORLIX_PORTABLE
    return true;
#else
    return false;
#endif
}
