// SPDX-License-Identifier: LGPL-3.0-or-later
// The input names of --files-from: one a line, or ended by zero bytes with
// --null (as find -print0 writes them); "-" reads standard input.
#pragma once
#include <string>
#include <vector>

namespace vorlix {

// Appends the names of `file` to `names`: lines without their LF (and a CR
// before it), empty ones left out. Returns false with errno set when the
// file cannot be read.
bool read_name_list(const char* file, bool null_ended, std::vector<std::string>& names);

}  // namespace vorlix
