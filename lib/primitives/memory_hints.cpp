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
// 1024 times over. A huge page costs more at its first touch than the small
// pages it replaces (here, on a virtual machine, about 1.5 ms against 0.4 ms
// per MiB of table, even where every small page is touched), and it saves
// only a few per cent of the time the look-ups take. At level 5, where
// about 280 MiB of tables are touched whatever the input, the advice cost
// 10% of the time on 192 KiB of text, was even at 1 MiB and gained 3% at
// 4 MiB (AMD EPYC, 2027-01-02; bench/small_inputs.sh gives the user and
// system times of builds of either rule); from 1024 times over the order map
// of level 5 is advised from about 1.8 MiB. Below that, small pages also
// hold less where a table is touched sparsely.
bool huge_pages_pay(int64_t bytes, int64_t input_bytes, int64_t touched_per_byte) {
    constexpr int64_t coverage = 1024;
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
