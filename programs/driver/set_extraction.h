// SPDX-License-Identifier: LGPL-3.0-or-later
// Reading a whole set from any part's name: every part checked from its
// header first, then decoded at once, each by a child process of the
// program that treats it as the single archive it is; then the pieces of
// every cut file joined into the file, in order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vorlix {

enum class SetAction { Extract, List, Test, Stdout };

struct SetReadRequest {
    std::string part_name;   // any part's file name
    const char* directory = nullptr;  // Extract: the directory given, or null
    SetAction action = SetAction::Extract;
    int32_t jobs = 0;        // parts decoded at once; 0 for the processors
    std::vector<std::string> names;  // Stdout: the stored names asked for
};

// Whether `name` is a part's name (else the caller reads it as a single
// archive). Sets `status` to the exit status: 0 when every part was read
// completely and every file extracted or compared identical (or listed,
// tested, written), 1 otherwise.
bool read_set(const SetReadRequest& request, int32_t& status);

// The note a run that reads a part alone prints, or empty for a name that is
// not a part's (and inside a set's own child runs).
std::string part_alone_note(const char* name);

// Inside a set's own child runs that the parent draws the progress of: the
// descriptor the child reports its bytes done on (report_progress_to), else -1.
int32_t set_part_progress_descriptor();

}  // namespace vorlix
