// SPDX-License-Identifier: LGPL-3.0-or-later
// The test-only switch VORLIX_DISABLE_CPU_FEATURES: a comma list of the
// kernel features ("avx512,avx2", "sse2") a run leaves out, so that one build
// runs every kernel form the processor has.
#pragma once
#include <cstdint>

namespace vorlix {

// When the variable is set, makes the run's codings take the form the build
// forces, or else the best one outside the listed features. Fails (setting
// exit_status to 2) on an unknown name, and with the refusal where the
// forced form is left out or missing (also without the variable).
void apply_kernel_mask(int32_t& exit_status);

}  // namespace vorlix
