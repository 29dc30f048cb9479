// SPDX-License-Identifier: LGPL-3.0-or-later
// The kernel form of a run whose features are masked for a test.
#include "driver/kernel_mask.h"

#include <cstdio>
#include <cstdlib>

#include "driver/run_end.h"
#include "driver/coding_options.h"
#include "vorlix.h"

namespace vorlix {

void apply_kernel_mask(int32_t& exit_status) {
    // The message outlives this call: the failure carries only its address.
    static char message[160];
    uint32_t disabled = 0;
    if (const char* const list = std::getenv("VORLIX_DISABLE_CPU_FEATURES")) {
        if (!vorlix_features_from_names(list, &disabled)) {
            std::snprintf(message, sizeof message, "VORLIX_DISABLE_CPU_FEATURES: unknown feature in %s", list);
            exit_status = 2;
            end_run(message);
        }
    }
    // A build that forces a form this processor lacks refuses at once.
    if (!vorlix_kernel_form(disabled)) {
        std::snprintf(message, sizeof message, "This build runs the %s kernels, which this processor lacks",
                      vorlix_forced_kernel_form());
        end_run(message);
    }
    set_disabled_features(disabled);
}

}  // namespace vorlix
