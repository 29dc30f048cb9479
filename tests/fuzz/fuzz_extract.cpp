// SPDX-License-Identifier: LGPL-3.0-or-later
// Fuzz target: extraction of arbitrary coded bytes at the level FUZZ_LEVEL
// (built once for each of 0, 1 and 5), one archive run with a fresh coding
// session per input, in this process.
#include "fuzz_target.h"

using namespace vorlix;

#ifndef FUZZ_LEVEL
#error "FUZZ_LEVEL must be defined"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    report_finding(fuzz_check::check_extraction(FUZZ_LEVEL, data, size), data, size);
    return 0;
}
