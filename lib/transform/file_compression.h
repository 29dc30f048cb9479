// SPDX-License-Identifier: LGPL-3.0-or-later
// Per-file compression: blocks cut into segments, verified by decoding them
// again, and stored as one plain segment when the check fails.
#pragma once
#include <cstdint>
#include <cstdio>

namespace vorlix {

struct CodingSession;

// Codes `size` bytes of `input`, from its position, through the session's
// coder, block by block; a block that fails its check sends a
// TransformFallback event and is coded as one plain segment. Returns how many
// bytes the input delivered: `size` when it held exactly that many, fewer
// when it ended early (nothing is coded for the block it ended in, and the
// archive is incomplete), size + 1 when it held more. The input is read
// again for the checks, so it must be seekable at levels 1 to 9 when the
// session has temporary streams.
int64_t compress_entry(FILE* input, int64_t size, CodingSession& session);

}  // namespace vorlix
