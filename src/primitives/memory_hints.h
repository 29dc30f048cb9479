// Hints to the memory system: cache-line prefetches and huge pages for large
// tables. Both change only speed; the portable build gives neither.
#pragma once
#include <cstdint>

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

// Asks for huge pages under the untouched block [p, p + bytes), so that
// random look-ups across a large table miss the address cache less often.
void advise_huge_pages(void* p, int64_t bytes);
