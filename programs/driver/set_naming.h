// SPDX-License-Identifier: LGPL-3.0-or-later
// The names of a set: its parts' files (ARCHIVE.K-of-M.vorlix), the pieces
// of a cut file (NAME.vorlix-piece-K-of-N) and the first entry of every part,
// whose stored name describes the set (.vorlix-set-ID-K-of-M, empty).
#pragma once
#include <cstdint>
#include <string>

namespace vorlix {

// "dir/x.vorlix" and 2, 5 give "dir/x.2-of-5.vorlix"; a name without the
// extension gets it.
std::string part_file_name(const std::string& archive_name, int32_t part, int32_t parts);

struct PartName {
    std::string archive;  // "dir/x.vorlix"
    int32_t part = 0;
    int32_t parts = 0;
};

// Whether `name` is a part's file name ("x.K-of-M.vorlix", 1 <= K <= M,
// the extension in any case), and what it names.
bool parse_part_file_name(const std::string& name, PartName& parsed);

std::string piece_name(const std::string& stored, int32_t piece, int32_t pieces);

struct PieceName {
    std::string stored;  // the whole file's name
    int32_t piece = 0;
    int32_t pieces = 0;
};

bool parse_piece_name(const std::string& name, PieceName& parsed);

std::string set_entry_name(uint64_t id, int32_t part, int32_t parts);

struct SetEntry {
    uint64_t id = 0;
    int32_t part = 0;
    int32_t parts = 0;
};

bool parse_set_entry_name(const std::string& name, SetEntry& parsed);

}  // namespace vorlix
