// SPDX-License-Identifier: LGPL-3.0-or-later
// The set options of a run (-j N, --part K/N, --files-from): which runs
// make or read a set, and which stay the single-archive runs they were.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "driver/run_options.h"

namespace vorlix {

// Runs the command as a set run when the options ask for one: compressing
// with -j N (N other than 1) or --part, or extracting, comparing, listing,
// testing or writing to standard output a part's name with -j. Returns
// false, doing nothing, for a run that stays a single archive's; else sets
// `status` to the exit status.
bool run_set_command(const RunOptions& options, int32_t level, int32_t& status);

// The names of --files-from after the command line's, or just those.
std::vector<std::string> input_names(const RunOptions& options);

}  // namespace vorlix
