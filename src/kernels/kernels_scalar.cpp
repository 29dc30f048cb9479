// Portable kernels: the reference arithmetic of dot_product and train.
#include "kernels/kernel_forms.h"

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
        int32_t b = (a * e) >> 16;
        b = saturate16(b + 1) >> 1;
        w[i] = int16_t(saturate16(w[i] + b));
    }
}

extern "C" void context_inputs_scalar(const int16_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                                      const int16_t* logit, const uint8_t* history, int16_t* out) {
    for (int32_t k = 0; k < n; ++k) {
        const int32_t s = states[k];
        const int32_t q = probs[k] >> 4;
        const int32_t hq = q >> 4;
        const int32_t st = logit[q] >> 2;
        const int32_t z = history[4 * s + 2] == 0;
        const int32_t o = history[4 * s + 3] == 0;
        int16_t* in = out + 6 * k;
        in[0] = run[k];
        in[1] = int16_t(st);
        in[2] = int16_t(2 * hq - 255);
        in[3] = int16_t(st * (z - o));
        in[4] = int16_t((z ? hq : 0) - (o ? 255 - hq : 0));
        in[5] = int16_t((o ? hq : 0) - (z ? 255 - hq : 0));
    }
}
