// SPDX-License-Identifier: LGPL-3.0-or-later
// Fuzz target: extraction of arbitrary coded bytes at the level FUZZ_LEVEL
// (built once for each of 0, 1 and 5), one archive run with a fresh coding
// session per input, in this process. The coded levels declare small files;
// level 0, which only copies, keeps the large ones its kept seeds were made for.
#include "fuzz_target.h"

using namespace vorlix;

#ifndef FUZZ_LEVEL
#error "FUZZ_LEVEL must be defined"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr fuzz_check::DeclaredSizes sizes = FUZZ_LEVEL == 0 ? fuzz_check::large_files : fuzz_check::small_files;
    report_finding(fuzz_check::check_extraction(FUZZ_LEVEL, sizes, data, size), data, size);
    return 0;
}
