// The progress display of one compress or extract run.
#pragma once
#include <cstdint>

#include "base/tracked_array.h"

// Starts the display for the run's files (the sum of their sizes is the
// whole run). It draws only on a terminal; in a log each file's line is its
// start and its closing word or number.
void start_progress(int32_t count, const TrackedArray<int64_t>& file_sizes);
