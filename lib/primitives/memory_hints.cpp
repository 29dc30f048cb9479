// SPDX-License-Identifier: LGPL-3.0-or-later
// Huge-page advice for the large tables (Linux only). The fuzzing build gives
// none: its codings are short, and each huge page costs 2 MiB of zeroing at
// its first touch, where a small page costs 4 KiB.
#include "primitives/memory_hints.h"

#if defined(__linux__) && !defined(VORLIX_PORTABLE) && !defined(VORLIX_FUZZING)
#include <sys/mman.h>
#endif

namespace vorlix {

// Huge pages pay where the input can touch every small page of the table
// four times over. They fault in 2 MiB at the first touch, so a sparsely
// touched table becomes resident whole; below that, small pages, faulted in
// one by one, hold less. The crossover was measured on 4 KiB of text and of
// x86 code (bench/small_inputs.sh): advised from four times over, levels 5
// and 8 stay within 8% and 1% of the resident memory without advice; from
// twice over, the 64 MiB maps of level 8 are advised at 4 KiB, where they
// are 14-39% touched, and level 8 holds 25% more.
bool huge_pages_pay(int64_t bytes, int64_t input_bytes, int64_t touched_per_byte) {
    constexpr int64_t coverage = 4;
    if (input_bytes < 0) return true;
    // Divided, not multiplied: input sizes have no bound.
    return input_bytes >= (coverage * bytes + touched_per_byte - 1) / touched_per_byte;
}

#if defined(__linux__) && !defined(VORLIX_PORTABLE) && !defined(VORLIX_FUZZING)
void advise_huge_pages(void* p, int64_t bytes, int64_t input_bytes, int64_t touched_per_byte) {
    if (!huge_pages_pay(bytes, input_bytes, touched_per_byte)) return;
    // Only whole 2 MiB pages inside the block; smaller tables gain nothing.
    constexpr uintptr_t huge = uintptr_t(1) << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + uintptr_t(bytes)) & ~(huge - 1);
    if (bytes > 0 && end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
#else
void advise_huge_pages(void*, int64_t, int64_t, int64_t) {}
#endif

}  // namespace vorlix
