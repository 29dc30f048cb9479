// The mixer's kernels written once for any lane width. A form's unit defines
// VORLIX_FORM_TARGET (its target attribute), includes its lane operations
// and then this file, and instantiates the templates with them. A lane type
// L gives the vector type V, its width in 16-bit lanes, the operations used
// below and, when wider than eight lanes, the Half that takes the last
// blocks of eight.
#pragma once
#include <cstdint>

#ifndef VORLIX_FORM_TARGET
#error "define VORLIX_FORM_TARGET before including kernel_template.h"
#endif

#define VORLIX_FORM static inline VORLIX_FORM_TARGET __attribute__((always_inline))

namespace {

// The sum over neighbouring pairs of (t*w + t*w) >> 8 for n (a multiple of 8)
// elements.
template <class L>
VORLIX_FORM int32_t dot_sum(const int16_t* t, const int16_t* w, int32_t n) {
    typename L::V sum = L::zero();
    int32_t i = 0;
    for (; i + L::lanes <= n; i += L::lanes)
        sum = L::add32(sum, L::shift_right32(L::multiply_add_pairs(L::load(t + i), L::load(w + i)), 8));
    int32_t total = L::sum32(sum);
    if constexpr (L::lanes > 8)
        if (i < n) total += dot_sum<typename L::Half>(t + i, w + i, n - i);
    return total;
}

// w += ((sat(2t) * e) >> 16 +sat 1) >> 1, saturating, for n (a multiple of 8)
// elements; e is the low 16 bits of the error.
template <class L>
VORLIX_FORM void train_rows(const int16_t* t, int16_t* w, int32_t n, int16_t e) {
    const typename L::V err = L::broadcast16(e), one = L::broadcast16(1);
    int32_t i = 0;
    for (; i + L::lanes <= n; i += L::lanes) {
        typename L::V a = L::load(t + i);
        a = L::add16_saturating(a, a);
        const typename L::V b = L::shift_right16(L::add16_saturating(L::multiply_high16(a, err), one), 1);
        L::store(w + i, L::add16_saturating(L::load(w + i), b));
    }
    if constexpr (L::lanes > 8)
        if (i < n) train_rows<typename L::Half>(t + i, w + i, n - i, e);
}

// S weight sets at once: each input vector is loaded once for all of them.
template <class L, int S>
VORLIX_FORM void dot_sets(const int16_t* t, int16_t* const* w, int32_t n, int32_t* out) {
    typename L::V sum[S];
    for (int k = 0; k < S; ++k) sum[k] = L::zero();
    int32_t i = 0;
    for (; i + L::lanes <= n; i += L::lanes) {
        const typename L::V x = L::load(t + i);
        for (int k = 0; k < S; ++k)
            sum[k] = L::add32(sum[k], L::shift_right32(L::multiply_add_pairs(x, L::load(w[k] + i)), 8));
    }
    for (int k = 0; k < S; ++k) {
        out[k] = L::sum32(sum[k]);
        if constexpr (L::lanes > 8)
            if (i < n) out[k] += dot_sum<typename L::Half>(t + i, w[k] + i, n - i);
    }
}

template <class L, int S>
VORLIX_FORM void train_sets(const int16_t* t, int16_t* const* w, int32_t n, const int32_t* err) {
    typename L::V e[S];
    for (int k = 0; k < S; ++k) e[k] = L::broadcast16(int16_t(err[k]));
    const typename L::V one = L::broadcast16(1);
    int32_t i = 0;
    for (; i + L::lanes <= n; i += L::lanes) {
        typename L::V a = L::load(t + i);
        a = L::add16_saturating(a, a);
        for (int k = 0; k < S; ++k) {
            const typename L::V b = L::shift_right16(L::add16_saturating(L::multiply_high16(a, e[k]), one), 1);
            L::store(w[k] + i, L::add16_saturating(L::load(w[k] + i), b));
        }
    }
    if constexpr (L::lanes > 8)
        if (i < n)
            for (int k = 0; k < S; ++k) train_rows<typename L::Half>(t + i, w[k] + i, n - i, int16_t(err[k]));
}

// The entry points of a form, n rounded up to a multiple of 8. Up to eight
// sets per pass (eight sums and an input fit in the registers).
template <class L>
VORLIX_FORM int32_t dot_product_form(const int16_t* t, const int16_t* w, int32_t n) {
    return dot_sum<L>(t, w, (n + 7) & ~7);
}

template <class L>
VORLIX_FORM void train_form(const int16_t* t, int16_t* w, int32_t n, int32_t err) {
    train_rows<L>(t, w, (n + 7) & ~7, int16_t(err));
}

template <class L>
VORLIX_FORM void dot_product_sets_form(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out) {
    n = (n + 7) & ~7;
    for (; sets > 0; sets -= 8, w += 8, out += 8) {
        switch (sets < 8 ? sets : 8) {
            case 1: dot_sets<L, 1>(t, w, n, out); break;
            case 2: dot_sets<L, 2>(t, w, n, out); break;
            case 3: dot_sets<L, 3>(t, w, n, out); break;
            case 4: dot_sets<L, 4>(t, w, n, out); break;
            case 5: dot_sets<L, 5>(t, w, n, out); break;
            case 6: dot_sets<L, 6>(t, w, n, out); break;
            case 7: dot_sets<L, 7>(t, w, n, out); break;
            default: dot_sets<L, 8>(t, w, n, out); break;
        }
    }
}

template <class L>
VORLIX_FORM void train_sets_form(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err) {
    n = (n + 7) & ~7;
    for (; sets > 0; sets -= 8, w += 8, err += 8) {
        switch (sets < 8 ? sets : 8) {
            case 1: train_sets<L, 1>(t, w, n, err); break;
            case 2: train_sets<L, 2>(t, w, n, err); break;
            case 3: train_sets<L, 3>(t, w, n, err); break;
            case 4: train_sets<L, 4>(t, w, n, err); break;
            case 5: train_sets<L, 5>(t, w, n, err); break;
            case 6: train_sets<L, 6>(t, w, n, err); break;
            case 7: train_sets<L, 7>(t, w, n, err); break;
            default: train_sets<L, 8>(t, w, n, err); break;
        }
    }
}

}  // namespace
