// Portable kernels: the reference arithmetic of dot_product and train.
#include "kernels/context_input_arithmetic.h"
#include "kernels/kernel_forms.h"

// Works out the kernels one element or pair at a time in 32-bit integers, clamping with saturate16
// where the vector forms use saturating instructions, so that the results agree. Lengths are
// rounded up to a multiple of 8 here too, and the arrays must reach that far.
static int32_t saturate16(int32_t x) { return x > 32767 ? 32767 : x < -32768 ? -32768 : x; }

extern "C" int32_t dot_product_scalar(const int16_t* t, const int16_t* w, int32_t n) {
    n = (n + 7) & ~7;
    int32_t sum = 0;
    // The pair sum wraps like the vector multiply-add: (-32768)^2 * 2 = -2^31.
    for (int32_t i = 0; i < n; i += 2) sum += (t[i] * w[i] + t[i + 1] * w[i + 1]) >> 8;
    return sum;
}

extern "C" void train_scalar(const int16_t* t, int16_t* w, int32_t n, int32_t err) {
    n = (n + 7) & ~7;
    int32_t e = int16_t(err);
    for (int32_t i = 0; i < n; ++i) {
        int32_t a = saturate16(t[i] + t[i]);
        // The product is at most 2^30 in size, so it fits; the shift rounds down, making -1000000
        // into -16.
        int32_t b = (a * e) >> 16;
        b = saturate16(b + 1) >> 1;
        w[i] = int16_t(saturate16(w[i] + b));
    }
}

extern "C" void context_inputs_scalar(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                                      int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables,
                                      int16_t* out) {
    // Input k writes from out[6 * k] on.
    for (int32_t k = 0; k < n; ++k)
        context_inputs_one(run[k], states[k], probs[k], partial_byte, bit_index, *tables, out + 6 * k);
}
