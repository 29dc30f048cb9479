// SPDX-License-Identifier: LGPL-3.0-or-later
// Fuzz target: the archive header reader on arbitrary bytes.
#include "fuzz_target.h"

using namespace vorlix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    report_finding(fuzz_check::check_header(data, size), data, size);
    return 0;
}
