// SPDX-License-Identifier: LGPL-3.0-or-later
// One run of the program: the command line, then one compress or extract
// run of one archive, the closing report and the pause.
#pragma once
#include <cstdint>

namespace vorlix {

// Returns the exit status: 0 when everything asked was done; 1 after a
// failure, an input that yielded no file, a file not extracted, or a
// comparison that found a difference; 2 for an invalid option.
int32_t run_vorlix(int32_t argc, char** argv);

}  // namespace vorlix
