// SPDX-License-Identifier: LGPL-3.0-or-later
// How many parts of a set are coded at once: the processors for -j 0, and
// never more than fit in the memory available with each part's peak.
#pragma once
#include <cstdint>
#include <string>

namespace vorlix {

// The processors this process may run on (at least 1).
int32_t processor_count();

// The bytes of memory a new coding may take: MemAvailable, lowered to what a
// cgroup limit (memory.max less memory.current) leaves; -1 where neither is
// known.
int64_t memory_available();

// The peak memory of one part at `level`, from level_memory.h.
int64_t part_memory_peak(int32_t level);

struct JobCount {
    int32_t jobs = 1;
    std::string note;  // why the count was lowered, or empty
};

// `asked` (0: the processors) lowered to the count whose peaks fit in
// `available` (-1: unknown, nothing lowered), at least 1.
JobCount fit_jobs(int32_t asked, int32_t level, int32_t processors, int64_t available);

}  // namespace vorlix
