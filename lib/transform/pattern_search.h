// SPDX-License-Identifier: LGPL-3.0-or-later
// The searches for where an x86 or JPEG pattern can be, over bytes in
// memory: 16 bytes at a time in the 128-bit vectors of every x86-64
// processor, byte by byte in builds without them (32-bit x86, and
// VORLIX_PORTABLE). The byte-by-byte form is the reference the tests hold
// the other to. Inline: the loops that call them find a pattern every few
// dozen bytes in machine code.
#pragma once
#include <cstdint>

#if defined(__SSE2__) && !defined(VORLIX_PORTABLE)
#define VORLIX_VECTOR_SEARCH 1
#include <emmintrin.h>
#endif

namespace vorlix {

namespace pattern_search {

// E8 or E9: the opcodes of CALL and JMP with a 32-bit displacement.
inline bool is_opcode(uint8_t c) { return (c & 0xFE) == 0xE8; }

// 00 or FF: the top byte of a displacement the x86 transform changes.
inline bool is_small_top(uint8_t c) { return c == 0x00 || c == 0xFF; }

// A call the x86 transform changes can be at p: an opcode, and 00 or FF as
// the top byte of its displacement at p[4].
inline bool is_call(const uint8_t* p) { return is_opcode(p[0]) && is_small_top(p[4]); }

// The segment scanner's step at p[0] can do anything: a call whose top byte
// is p[0]; a start-of-image pattern FF D8 FF E0..EF ending at p[0]; with an
// image open, any 0xFF at p[-1], p[-3] or p[-4].
inline bool may_step(const uint8_t* p, bool image_open) {
    if (is_call(p - 4)) return true;
    if (image_open) return p[-1] == 0xFF || p[-3] == 0xFF || p[-4] == 0xFF;
    return p[-3] == 0xFF && p[-2] == 0xD8 && p[-1] == 0xFF && (p[0] & 0xF0) == 0xE0;
}

namespace bytewise {

inline int32_t first_step(const uint8_t* p, int32_t n, bool image_open) {
    for (int32_t j = 0; j < n; ++j)
        if (may_step(p + j, image_open)) return j;
    return n;
}

}  // namespace bytewise

#ifdef VORLIX_VECTOR_SEARCH

namespace vector {

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i equal(__m128i v, int c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(char(c))); }
inline __m128i opcodes(__m128i v) { return equal(_mm_and_si128(v, _mm_set1_epi8(char(0xFE))), 0xE8); }
inline __m128i small(__m128i v) { return _mm_or_si128(equal(v, 0x00), equal(v, 0xFF)); }
// Bit k set where is_call(p + k).
inline int calls(const uint8_t* p) { return _mm_movemask_epi8(_mm_and_si128(opcodes(load(p)), small(load(p + 4)))); }

}  // namespace vector

#endif

// The first j in [0, n) where may_step(p + j, image_open), or n; p[-4] to
// p[-1] must be readable.
inline int32_t first_step(const uint8_t* p, int32_t n, bool image_open) {
    int32_t j = 0;
#ifdef VORLIX_VECTOR_SEARCH
    using namespace vector;
    for (; n - j >= 16; j += 16) {
        const uint8_t* q = p + j;
        const __m128i b0 = load(q), b1 = load(q - 1), b3 = load(q - 3), b4 = load(q - 4);
        const __m128i call = _mm_and_si128(opcodes(b4), small(b0));
        __m128i any;
        if (image_open) {
            any = _mm_or_si128(_mm_or_si128(call, equal(b1, 0xFF)), _mm_or_si128(equal(b3, 0xFF), equal(b4, 0xFF)));
        } else {
            const __m128i start = _mm_and_si128(_mm_and_si128(equal(b3, 0xFF), equal(load(q - 2), 0xD8)),
                                                _mm_and_si128(equal(b1, 0xFF), equal(_mm_and_si128(b0, _mm_set1_epi8(char(0xF0))), 0xE0)));
            any = _mm_or_si128(call, start);
        }
        if (const int mask = _mm_movemask_epi8(any)) return j + __builtin_ctz(unsigned(mask));
    }
#endif
    return j + bytewise::first_step(p + j, n - j, image_open);
}

// change(q) at the call at q, then at every call among the four positions
// after it, whose bytes change(q) may have rewritten (b[q + 1] to b[q + 4]),
// looked at one by one: returns the first position not looked at (below
// `to`, where the search stops).
template <class Change>
inline int32_t change_and_recheck(uint8_t* b, int32_t q, int32_t to, Change& change) {
    change(q);
    int32_t next = q + 1;
    for (int32_t end = q + 5; next < end && next < to; ++next)
        if (is_call(b + next)) {
            change(next);
            end = next + 5;
        }
    return next;
}

// change(q) at every q in [from, to) where is_call(b + q), going up, as a
// loop over q one by one would, where change may rewrite the operand b[q + 1]
// to b[q + 4]. Calls are found 64 positions at a time from one mask: a
// change leaves the mask right beyond the four positions it looks at again,
// and the loop pays one hard-to-predict branch per 64 bytes, not per call.
template <class Change>
inline void each_call_up(uint8_t* b, int32_t from, int32_t to, Change change) {
    int32_t q = from;  // every position below q is done
#ifdef VORLIX_VECTOR_SEARCH
    for (int32_t done = q; to - q >= 64; q = done > q + 64 ? done : q + 64) {
        uint64_t mask = 0;
        for (int32_t k = 0; k < 4; ++k) mask |= uint64_t(uint16_t(vector::calls(b + q + 16 * k))) << (16 * k);
        for (; mask; mask &= mask - 1) {
            const int32_t p = q + __builtin_ctzll(mask);
            if (p >= done) done = change_and_recheck(b, p, to, change);
        }
    }
#endif
    while (q < to) q = is_call(b + q) ? change_and_recheck(b, q, to, change) : q + 1;
}

// The same going down: change(q) at the call at q, then at every call among
// the four positions below it, which look at the bytes it may have
// rewritten; returns the highest position not looked at (from - 1 at most).
template <class Change>
inline int32_t change_and_recheck_down(uint8_t* b, int32_t q, int32_t from, Change& change) {
    change(q);
    int32_t next = q - 1;
    for (int32_t end = q - 5; next > end && next >= from; --next)
        if (is_call(b + next)) {
            change(next);
            end = next - 5;
        }
    return next;
}

// change(q) at every such q going down from to - 1 to `from`, where change
// may rewrite b[q + 1] to b[q + 4], from one mask per 64 positions too.
template <class Change>
inline void each_call_down(uint8_t* b, int32_t from, int32_t to, Change change) {
    int32_t q = to;  // every position from q on is done
#ifdef VORLIX_VECTOR_SEARCH
    for (int32_t left = q - 1; q - from >= 64; q = left + 1 < q - 64 ? left + 1 : q - 64) {
        uint64_t mask = 0;
        for (int32_t k = 0; k < 4; ++k) mask |= uint64_t(uint16_t(vector::calls(b + q - 64 + 16 * k))) << (16 * k);
        while (mask) {
            const int32_t bit = 63 - __builtin_clzll(mask);
            mask &= ~(uint64_t(1) << bit);
            const int32_t p = q - 64 + bit;
            if (p <= left) left = change_and_recheck_down(b, p, from, change);
        }
    }
#endif
    for (int32_t p = q - 1; p >= from;) p = is_call(b + p) ? change_and_recheck_down(b, p, from, change) : p - 1;
}

}  // namespace pattern_search

}  // namespace vorlix
