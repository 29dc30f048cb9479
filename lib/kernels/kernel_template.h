// SPDX-License-Identifier: LGPL-3.0-or-later
// The mixer's kernels written once for any lane width. A form's unit defines
// VORLIX_FORM_TARGET (its target attribute), includes its lane operations
// and then this file, and instantiates the templates with them. A lane type
// L gives the vector type V, its width in 16-bit lanes, the operations used
// below, fold128 (its 32-bit lanes added down to 128 bits) and, when wider
// than eight lanes, the Half that takes the last blocks with lower_half of a
// broadcast value.
#pragma once
#include <cstdint>

namespace vorlix {

#ifndef VORLIX_FORM_TARGET
#error "define VORLIX_FORM_TARGET before including kernel_template.h"
#endif

#define VORLIX_FORM static inline VORLIX_FORM_TARGET __attribute__((always_inline))

namespace {

// The pair sums of one block: (t*w + t*w) >> 8 in each 32-bit lane.
template <class L>
VORLIX_FORM typename L::V pair_sums(typename L::V t, typename L::V w) {
    return L::shift_right32(L::multiply_add_pairs(t, w), 8);
}

// The training input of one block: sat(2t).
template <class L>
VORLIX_FORM typename L::V doubled(const int16_t* t) {
    const typename L::V a = L::load(t);
    return L::add16_saturating(a, a);
}

// One block of training with a = sat(2t): w += ((a * e) >> 16 +sat 1) >> 1,
// saturating.
template <class L>
VORLIX_FORM void train_block(typename L::V a, int16_t* w, typename L::V e) {
    const typename L::V b = L::shift_right16(L::add16_saturating(L::multiply_high16(a, e), L::broadcast16(1)), 1);
    L::store(w, L::add16_saturating(L::load(w), b));
}

// The last `left` elements (a multiple of 8, fewer than L::lanes): at most
// one block of each narrower width, their pair sums added to s.
template <class L>
VORLIX_FORM Lanes128::V dot_tail(const int16_t* t, const int16_t* w, int32_t left, Lanes128::V s) {
    if constexpr (L::lanes > 8) {
        using H = typename L::Half;
        if (left >= H::lanes) {
            s = Lanes128::add32(s, H::fold128(pair_sums<H>(H::load(t), H::load(w))));
            t += H::lanes, w += H::lanes, left -= H::lanes;
        }
        s = dot_tail<H>(t, w, left, s);
    }
    return s;
}

template <class L>
VORLIX_FORM void train_tail(const int16_t* t, int16_t* w, int32_t left, typename L::V e) {
    if constexpr (L::lanes > 8) {
        using H = typename L::Half;
        const typename H::V eh = L::lower_half(e);
        if (left >= H::lanes) {
            train_block<H>(doubled<H>(t), w, eh);
            t += H::lanes, w += H::lanes, left -= H::lanes;
        }
        train_tail<H>(t, w, left, eh);
    }
}

// S weight sets at once, n a multiple of 8: each input vector is loaded once
// for all of them.
template <class L, int S>
VORLIX_FORM void dot_sets(const int16_t* t, int16_t* const* w, int32_t n, int32_t* out) {
    typename L::V sum[S];
    for (int k = 0; k < S; ++k) sum[k] = L::zero();
    int32_t i = 0;
    for (; i + L::lanes <= n; i += L::lanes) {
        const typename L::V x = L::load(t + i);
        for (int k = 0; k < S; ++k) sum[k] = L::add32(sum[k], pair_sums<L>(x, L::load(w[k] + i)));
    }
    for (int k = 0; k < S; ++k) out[k] = Lanes128::sum32(dot_tail<L>(t + i, w[k] + i, n - i, L::fold128(sum[k])));
}

template <class L, int S>
VORLIX_FORM void train_sets(const int16_t* t, int16_t* const* w, int32_t n, const int32_t* err) {
    typename L::V e[S];
    for (int k = 0; k < S; ++k) e[k] = L::broadcast16(int16_t(err[k]));
    int32_t i = 0;
    for (; i + L::lanes <= n; i += L::lanes) {
        const typename L::V a = doubled<L>(t + i);
        for (int k = 0; k < S; ++k) train_block<L>(a, w[k] + i, e[k]);
    }
    for (int k = 0; k < S; ++k) train_tail<L>(t + i, w[k] + i, n - i, e[k]);
}

// The entry points of a form, n rounded up to a multiple of 8. Up to eight
// sets per pass (eight sums and an input fit in the registers).
template <class L>
VORLIX_FORM int32_t dot_product_form(const int16_t* t, const int16_t* w, int32_t n) {
    int32_t out;
    int16_t* const row[1] = {const_cast<int16_t*>(w)};
    dot_sets<L, 1>(t, row, (n + 7) & ~7, &out);
    return out;
}

template <class L>
VORLIX_FORM void train_form(const int16_t* t, int16_t* w, int32_t n, int32_t err) {
    int16_t* const row[1] = {w};
    train_sets<L, 1>(t, row, (n + 7) & ~7, &err);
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

}  // namespace vorlix
