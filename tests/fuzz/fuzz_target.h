// SPDX-License-Identifier: LGPL-3.0-or-later
// What every fuzz target shares: quiet console output and the report of a
// finding, which ends the process so that the fuzzer keeps the input.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_checks.h"

using namespace vorlix;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The program reports on standard output; the fuzzer on standard error.
    if (!freopen("/dev/null", "w", stdout)) return 1;
    return 0;
}

inline void report_finding(const std::string& finding, const uint8_t*, size_t size) {
    if (finding.empty()) return;
    fprintf(stderr, "FINDING (%zu-byte input): %s\n", size, finding.c_str());
    abort();
}
