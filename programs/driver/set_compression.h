// SPDX-License-Identifier: LGPL-3.0-or-later
// A compress run that makes a set: the inputs gathered and planned, the
// parts coded at once on threads into pending files that get their final
// names only when every part is complete, with the run's messages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vorlix {

struct SetRequest {
    std::string archive_name;         // "x.vorlix"
    std::vector<std::string> inputs;  // the arguments to gather
    int32_t level = 5;
    int32_t jobs = 0;                 // -j N: 0 for the processors
    int32_t only_part = 0;            // --part K/N: K, else 0 for every part
};

// Returns the exit status: 0 when every input was archived, 1 when an input
// was skipped or the run failed (nothing is then left under a part's name).
int32_t compress_set(const SetRequest& request);

}  // namespace vorlix
