// SPDX-License-Identifier: LGPL-3.0-or-later
// Finding the parts of a set from any part's name, from their headers alone:
// each must be there once, describe itself as that part of the same set,
// and every cut file must have all its pieces.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vorlix {

struct SetMember {
    std::string file_name;              // "x.2-of-5.vorlix"
    std::vector<std::string> names;     // its stored names, the describing entry first
    std::vector<int64_t> sizes;
    int32_t level = 0;
};

// A file cut into pieces, and the part (from 0) that holds each piece.
struct CutFile {
    std::string stored;
    std::vector<int32_t> part_of_piece;
    int64_t size = 0;
};

struct SetMembers {
    std::string archive;  // "x.vorlix"
    int32_t parts = 0;
    uint64_t id = 0;
    std::vector<SetMember> members;  // in part order
    std::vector<CutFile> cut_files;
    std::vector<std::string> problems;  // whole lines; the set is not to be read when any
};

// Whether `name` is a part's name; fills `set` then, with every problem
// found (a part missing, repeated, of another set, not an archive; a piece
// missing or repeated).
bool find_set_members(const std::string& name, SetMembers& set);

// The files beside a new set of `parts` parts named for `archive_name` that
// are parts of a set of that name with another count (left from an earlier
// run, perhaps the user's), in order of count and part. None on Windows.
std::vector<std::string> other_count_parts(const std::string& archive_name, int32_t parts);

}  // namespace vorlix
