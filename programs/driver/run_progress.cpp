// SPDX-License-Identifier: LGPL-3.0-or-later
// The progress display of one run: on a terminal or hidden.
#include "driver/run_progress.h"

#include "driver/console.h"
#include "driver/progress.h"
#include "driver/quiet_console.h"
#include "driver/set_extraction.h"

namespace vorlix {

void start_progress(int64_t total) {
    const bool draw = output_is_terminal() && !quiet_console_active();
    start_run_progress(draw ? ProgressDisplay::Terminal : ProgressDisplay::Hidden, total);
    report_progress_to(set_part_progress_descriptor());
}

}  // namespace vorlix
