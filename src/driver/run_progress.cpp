// The progress display of one run: on a terminal or hidden.
#include "driver/run_progress.h"

#include "driver/console.h"
#include "transform/progress.h"

void start_progress(int32_t count, const TrackedArray<int64_t>& file_sizes) {
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) total += file_sizes[i];
    start_run_progress(output_is_terminal() ? ProgressDisplay::Terminal : ProgressDisplay::Hidden, total);
}
