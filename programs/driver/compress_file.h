// SPDX-License-Identifier: LGPL-3.0-or-later
// One input file through the coding, with its console line.
#pragma once
#include <cstdint>

#include "transform/coding_session.h"

namespace vorlix {

// Temporary streams from the system (tmpfile), whose failure is reported as
// "NAME: tmpfile: REASON" with the file compress_file is coding (or as
// "tmpfile: REASON" outside it).
SpillStreams temporary_files();

// Opens the file at `path` and codes `size` bytes of it (compress_entry),
// its line showing the path, the size and the coded size, or "not archived"
// where the content was not `size` bytes; the session's events go to the
// console. Returns how many bytes the file delivered, as compress_entry. A
// file that cannot be opened is reported and ends the run, and so is one
// that became a directory since it was measured. With `changed`, sets
// *changed when the file changed while it was read: its size, modification
// or change time are not what they were before, or its path now leads to
// another file; its line then says "not archived".
int64_t compress_file(const char* path, int64_t size, CodingSession& session, bool* changed = nullptr);

}  // namespace vorlix
