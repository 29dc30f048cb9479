// SPDX-License-Identifier: LGPL-3.0-or-later
// Everything of one coding: the level, the coding state with its byte
// history, the random sequence, the coder (with the predictor, its refiners,
// the orchestrator and every model behind it) and the segment decoder.
#pragma once
#include <cstdint>
#include <cstdio>

#include "coder/byte_coder.h"
#include "models/coding_state.h"
#include "primitives/random_sequence.h"
#include "transform/segment_stream.h"
#include "transform/spill_streams.h"

namespace vorlix {

struct CodingSession {
    // Created in this order: the history is sized before the coder exists,
    // 512 KiB shifted left by the level (also at level 0, where it stays unused).
    int32_t level;
    RandomSequence random;
    CodingState coded;
    ByteCoder coder;
    SegmentDecoder segments;
    BlockBuffers blocks;  // a block and its segment stream in memory
    SpillStreams spill;   // levels 1 to 9: where a block's segment stream waits
    ArchiveFailure archive_failure;  // compress: where a failed archive write is reported

    // A coding of `archive` at `level` in `mode` (decompressing reads the
    // first four coded bytes at levels above 0).
    // `input_bytes`, the stored sizes the coding is to code, decides only
    // which tables get huge pages.
    CodingSession(int32_t level, CoderMode mode, FILE* archive, int64_t input_bytes = unknown_input_bytes)
        : level(level),
          coded(int32_t(0x80000) << level, input_bytes),
          coder(level, mode, archive, coded, random) {}
    CodingSession(const CodingSession&) = delete;
    CodingSession& operator=(const CodingSession&) = delete;

    // The next file byte of the decoded segment stream, or -1 once the source
    // is exhausted.
    int32_t next_file_byte() { return segments.next_byte(coder); }
};

}  // namespace vorlix
