// Huge-page advice for the large tables (Linux only). The fuzzing build gives
// none: its codings are short, and each huge page costs 2 MiB of zeroing at
// its first touch, where a small page costs 4 KiB.
#include "primitives/memory_hints.h"

#if defined(__linux__) && !defined(VORLIX_PORTABLE) && !defined(VORLIX_FUZZING)
#include <sys/mman.h>

void advise_huge_pages(void* p, int64_t bytes) {
    // Only whole 2 MiB pages inside the block; smaller tables gain nothing.
    constexpr uintptr_t huge = uintptr_t(1) << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + uintptr_t(bytes)) & ~(huge - 1);
    if (bytes > 0 && end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
#else
void advise_huge_pages(void*, int64_t) {}
#endif
