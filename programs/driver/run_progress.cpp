// SPDX-License-Identifier: LGPL-3.0-or-later
// The progress display of one run: on a terminal or hidden.
#include "driver/run_progress.h"

#include "driver/console.h"
#include "driver/progress.h"

namespace vorlix {

void start_progress(int64_t total) {
    start_run_progress(output_is_terminal() ? ProgressDisplay::Terminal : ProgressDisplay::Hidden, total);
}

}  // namespace vorlix
