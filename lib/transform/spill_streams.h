// SPDX-License-Identifier: LGPL-3.0-or-later
// Where a block's segment stream waits for its check at levels 1 to 9 when
// the input is a stream: temporary streams that the caller opens. A coding
// given none holds each block and its segment stream in memory instead.
#pragma once
#include <cstdio>

namespace vorlix {

struct SpillStreams {
    // A new temporary stream (closed by the coding), or null when none can
    // be had.
    FILE* (*open)(void* user) = nullptr;
    // Reports that a temporary stream could not be opened or written (errno
    // tells why); the coding then ends the run.
    void (*failed)(void* user) = nullptr;
    void* user = nullptr;
};

// Where a caller hears of a failed write into the archive (errno tells why):
// with `report` set, the coding checks the archive's stream after every piece
// it codes and ends the run at the first error, so that a full disk stops the
// run where it shows. Without it, errors are left to the caller's check.
struct ArchiveFailure {
    void (*report)(void* user) = nullptr;
    void* user = nullptr;
};

}  // namespace vorlix
