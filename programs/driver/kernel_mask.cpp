// SPDX-License-Identifier: LGPL-3.0-or-later
// The kernel form of a run whose features are masked for a test.
#include "driver/kernel_mask.h"

#include <cstdio>
#include <cstdlib>

#include "base/coding_resources.h"
#include "base/failure.h"
#include "kernels/kernel_forms.h"

namespace vorlix {

void apply_kernel_mask(int32_t& exit_status) {
    const char* const list = std::getenv("VORLIX_DISABLE_CPU_FEATURES");
    if (!list) return;
    // The message outlives this call: the failure carries only its address.
    static char message[160];
    bool ok = false;
    const uint32_t disabled = kernel_features_from_names(list, &ok);
    if (!ok) {
        std::snprintf(message, sizeof message, "VORLIX_DISABLE_CPU_FEATURES: unknown feature in %s", list);
        exit_status = 2;
        fail(message);
    }
    const KernelForm* const form = choose_kernel_form(forced_kernel_form(), disabled, message, sizeof message);
    if (!form) fail(message);
    // The run's codings are made on this thread, in the process's resources.
    current_resources().kernels = form;
}

}  // namespace vorlix
