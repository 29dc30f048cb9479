// SPDX-License-Identifier: LGPL-3.0-or-later
// The progress display of one compress or extract run.
#pragma once
#include <cstdint>

namespace vorlix {

// Starts the display for a run of `total` bytes (the sizes of the files it
// codes or decodes). It draws only on a terminal; in a log each file's line
// is its start and its closing word or number.
void start_progress(int64_t total);

}  // namespace vorlix
