// SPDX-License-Identifier: LGPL-3.0-or-later
// The plan of an archive set: the inputs in byte-wise order of their stored
// names, a file larger than a part's share cut into pieces of whole blocks,
// and the parts as contiguous runs of that order balanced by bytes. The plan
// depends on the names, the sizes, the level and the job count alone, so
// that separate processes or machines make the same parts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vorlix {

// No part holds less than this (unless the whole set does): every part
// starts its models afresh, and bench/sets.sh measures what that costs.
constexpr int64_t set_part_floor = int64_t(1) << 20;

struct SetFile {
    std::string stored;  // the name in the archive
    std::string path;    // where it is read from
    int64_t size = 0;
};

// One entry of a part: a whole file (pieces == 0) or piece `piece` (from 1)
// of `pieces` of it, `size` bytes from `offset`.
struct SetUnit {
    int32_t file = 0;
    int32_t piece = 0;
    int32_t pieces = 0;
    int64_t offset = 0;
    int64_t size = 0;
};

struct SetPart {
    int32_t first_unit = 0;
    int32_t unit_count = 0;
    int64_t bytes = 0;
};

struct SetPlan {
    int32_t level = 5;
    std::vector<SetFile> files;  // sorted by stored name
    std::vector<SetUnit> units;  // in set order
    std::vector<SetPart> parts;
    uint64_t id = 0;             // a digest of the whole plan, in every part
};

// The block a level codes at once; pieces are whole multiples of it.
int64_t set_block_size(int32_t level);

// Plans `files` into at most `jobs` parts (jobs >= 1).
SetPlan plan_set(std::vector<SetFile> files, int32_t level, int32_t jobs, int64_t floor_bytes = set_part_floor);

// The stored name of a unit: the file's, or its piece name.
std::string unit_name(const SetPlan& plan, const SetUnit& unit);

}  // namespace vorlix
