// SPDX-License-Identifier: LGPL-3.0-or-later
// The listing of an archive from its header alone: nothing is decoded.
#pragma once
#include <cstdio>

namespace vorlix {

// Prints "Listing N file(s) from NAME -L", one line per entry (its size
// right-aligned in 12 columns, a space, the stored name with control
// characters escaped), then the number of files, their total size, the
// archive's size and the ratio of the two. A file that is not an archive or
// whose header is corrupted is reported and ends the run.
void list_archive(FILE* archive, const char* archive_name);

}  // namespace vorlix
