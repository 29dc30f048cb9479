// SPDX-License-Identifier: LGPL-3.0-or-later
// One part of a set coded into its own archive through the library's writer:
// the set's describing entry first, then the part's files and pieces in
// plan order. Safe to run for several parts at once on different threads.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/set_plan.h"

namespace vorlix {

struct PartCoding {
    int32_t index = 0;                 // in plan.parts
    std::atomic<int64_t> done{0};      // input bytes coded so far
    std::atomic<bool> finished{false};
    bool ok = false;
    uint64_t archive_size = 0;
    uint64_t memory_peak = 0;
    double seconds = 0;
    std::string error;                 // why it failed, a whole message line
};

// The entries of part `index` as a single run stores them: the describing
// entry, then its units.
std::vector<std::string> part_entry_names(const SetPlan& plan, int32_t index);

// Codes the part into `out` (from its position). Returns whether it worked;
// coding.error says why not (a file that cannot be read, changed while it
// was read, a write that failed).
bool code_part(const SetPlan& plan, FILE* out, PartCoding& coding);

}  // namespace vorlix
