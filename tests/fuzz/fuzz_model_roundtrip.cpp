// SPDX-License-Identifier: LGPL-3.0-or-later
// Fuzz target: compress then extract arbitrary bytes, each run with a fresh
// coding session in this process, for the JPEG and image models (seeded with
// JPEG, BMP and TIFF images).
#include "fuzz_target.h"

using namespace vorlix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    report_finding(fuzz_check::check_model_roundtrip(data, size), data, size);
    return 0;
}
