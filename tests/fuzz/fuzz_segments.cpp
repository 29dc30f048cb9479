// SPDX-License-Identifier: LGPL-3.0-or-later
// Fuzz target: segment detection and the x86 transform, written and decoded
// back through a fresh decoder in this process.
#include "fuzz_target.h"

using namespace vorlix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    report_finding(fuzz_check::check_segments(data, size), data, size);
    return 0;
}
