// SPDX-License-Identifier: LGPL-3.0-or-later
// How many parts of a set are coded at once: the processors for -j 0, and
// never more than fit in the memory available with each part's peak.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vorlix {

// The processors this process may run on (at least 1).
int32_t processor_count();

// The bytes of memory a new coding may take: MemAvailable, lowered to what a
// cgroup limit (memory.max less memory.current) leaves; -1 where neither is
// known.
int64_t memory_available();

// True where the temporary files that a coding at levels 1 to 9 writes each
// block's segment stream into live in memory (a memory file system).
bool temporary_files_in_memory();

// The peak memory of one part at `level` for its models, from
// level_memory.h (level 0, written there as 0, counts its 1 MB of tables).
int64_t part_memory_peak(int32_t level);

// What a part's coder holds beyond its models for an input of `size`
// bytes, one block at a time: at level 0 the block and its segment stream in
// memory; at levels 1 to 9 the block's segment stream in a temporary file,
// memory only where `temporary_in_memory`.
int64_t block_memory(int32_t level, int64_t size, bool temporary_in_memory);

// The most that `count` parts in flight may hold beyond their models for
// inputs of `sizes`, largest first: each part holds one block of one of its
// inputs at a time, and a file may count once for each of its blocks (its
// pieces may fall in as many parts).
std::vector<int64_t> largest_block_memory(const std::vector<int64_t>& sizes, int32_t level, bool temporary_in_memory,
                                          int32_t count);

struct JobCount {
    int32_t jobs = 1;
    std::string note;  // why the count was lowered, or empty
};

// `asked` (0: the processors) lowered to the count whose peaks fit in
// `available` (-1: unknown, nothing lowered), at least 1: each part the
// level's peak, and the parts in flight the first of `held` (largest first,
// from largest_block_memory) besides.
JobCount fit_jobs(int32_t asked, int32_t level, int32_t processors, int64_t available,
                  const std::vector<int64_t>& held = {});

}  // namespace vorlix
