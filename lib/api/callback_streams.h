// SPDX-License-Identifier: LGPL-3.0-or-later
// Buffers and callbacks as the streams the coder reads and writes. The
// Windows builds have no way to make such a stream: there they are null.
#pragma once
#include <cstdio>

#include "vorlix.h"

namespace vorlix {

// A read-only stream of the `size` bytes at `data`.
FILE* open_memory_reader(const void* data, size_t size);
// A read-only stream of what `read` gives.
FILE* open_callback_reader(vorlix_read_fn read, void* user);
// A write-only stream into `write`.
FILE* open_callback_writer(vorlix_write_fn write, void* user);
// What a create or add call returns when one of them gave null.
inline vorlix_result stream_unavailable() {
#ifdef _WIN32
    return VORLIX_ERROR_UNSUPPORTED;
#else
    return VORLIX_ERROR_OUT_OF_MEMORY;
#endif
}

}  // namespace vorlix
