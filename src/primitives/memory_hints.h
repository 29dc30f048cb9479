// Hints to the memory system: cache-line prefetches and huge pages for large
// tables. Both change only speed; the portable build gives neither.
#pragma once
#include <cstdint>

// Starts loading the cache line that holds p.
inline void prefetch_line(const void* p) {
#if !defined(VORLIX_PORTABLE) && (defined(__GNUC__) || defined(__clang__))
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Asks for huge pages under the untouched block [p, p + bytes), so that
// random look-ups across a large table miss the address cache less often.
void advise_huge_pages(void* p, int64_t bytes);
