// SPDX-License-Identifier: LGPL-3.0-or-later
// Hints to the memory system: cache-line prefetches, first touches that ask
// for a writable page at once, and huge pages for large tables. All of them
// change only speed and residency; the portable build gives none.
#pragma once
#include <cstdint>

namespace vorlix {

// Starts loading the cache line that holds p. On x86-64 an asm statement:
// the compiler treats the builtin as free of effects, so it drops calls of a
// function that does nothing but prefetch.
inline void prefetch_line(const void* p) {
#if !defined(VORLIX_PORTABLE) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#elif !defined(VORLIX_PORTABLE) && (defined(__GNUC__) || defined(__clang__))
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Touches the byte at p with a write that changes nothing (OR 0), before the
// code reads it. A table read before it is written takes two faults per
// small page: the read maps the shared zero page, the write that follows
// replaces it. A read-modify-write instruction faults once, as a write.
inline void touch_for_write(void* p) {
#if !defined(VORLIX_PORTABLE) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    asm volatile("orb $0, %0" : "+m"(*static_cast<uint8_t*>(p)));
#else
    (void)p;
#endif
}

// The input size of a coding that does not know it beforehand: every table
// is then advised as for a large input.
constexpr int64_t unknown_input_bytes = -1;

// Whether huge pages pay for a table of `bytes` in a coding of `input_bytes`
// bytes, each input byte touching `touched_per_byte` bytes' worth of the
// table's small pages (one 4 KiB page per context and byte for a hashed
// map, one byte for a buffer written in sequence).
bool huge_pages_pay(int64_t bytes, int64_t input_bytes, int64_t touched_per_byte);

// Asks for huge pages under the untouched block [p, p + bytes), so that
// random look-ups across a large table miss the address cache less often,
// where huge_pages_pay says so.
void advise_huge_pages(void* p, int64_t bytes, int64_t input_bytes, int64_t touched_per_byte);

}  // namespace vorlix
