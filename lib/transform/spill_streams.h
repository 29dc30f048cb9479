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

}  // namespace vorlix
