// SPDX-License-Identifier: LGPL-3.0-or-later
// How far the decoder has read, and where the coded stream of a complete
// archive ends.
#pragma once
#include <cstdint>

#include "coder/byte_coder.h"

namespace vorlix {

// True once the decoder has read more of the archive than a complete archive
// holds: the archive is truncated or damaged.
bool read_past_archive_end(const ByteCoder& coder);

// True once the decoder has met the end of the archive at all (at levels 1 to
// 9 a complete archive also gets there, in its last coded bits).
bool reached_archive_end(const ByteCoder& coder);

// After the last stored byte was decoded: true when the coded stream ended
// exactly there, with no byte of the archive left over.
bool archive_ended_exactly(const ByteCoder& coder);

}  // namespace vorlix
