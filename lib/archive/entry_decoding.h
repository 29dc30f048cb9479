// SPDX-License-Identifier: LGPL-3.0-or-later
// The decoding of one stored file's bytes with the checks that find a damaged
// archive: before its first byte, after it, at every multiple of 4096 and
// after its last byte.
#pragma once
#include <cstddef>
#include <cstdint>

#include "archive/stream_capacity.h"
#include "transform/coding_session.h"

namespace vorlix {

enum class ExtractOutcome {
    Done,            // written, decoded completely, or compared identical
    NotDone,         // skipped, not written completely, or different
    ArchiveDamaged,  // the decoder read past the end of a complete archive, a
                     // file byte decoded as end-of-file, or the file's bytes
                     // cannot fit in the rest of the coded stream
    SizesMismatch,   // the file's data does not start a segment stream: the
                     // sizes in the header do not fit the coded stream
};

// Bytes decoded at once between two checkpoints, and handed on at once.
constexpr int32_t checkpoint_distance = 4096;
constexpr int32_t hand_over_size = 65536;

// The decoding of one file's bytes and the first sign of damage in them.
struct EntryDecoding {
    CodingSession& session;
    const CodedStream& stream;
    int64_t size;
    ExtractOutcome damage = ExtractOutcome::Done;

    // Decodes the next n bytes into `out` up to the first one that comes out
    // as end-of-file: returns how many came before it (n if none did). A
    // stored byte is never end-of-file, so that one (a cut stream, an empty
    // segment) marks the damage; it is taken, and stored as 0xFF.
    int32_t decode_run(uint8_t* out, int32_t n);

    // Whether damage has shown once `taken` bytes are decoded: reading past
    // the end, or a rest of the file that the rest of the stream cannot hold.
    bool damage_seen(int64_t taken);

    // The checkpoint after `taken` decoded bytes: the first byte, every
    // multiple of 4096, the last byte.
    int64_t next_checkpoint(int64_t taken) const {
        const int64_t next = taken == 0 ? 1 : (taken / checkpoint_distance + 1) * checkpoint_distance;
        return next < size ? next : size;
    }
};

// The checks made before any byte of a file is decoded: its data must start
// a segment (every file's does, so otherwise the size of a file before it is
// wrong), and its bytes must fit in the rest of the coded stream. Returns
// why the file is refused, with the damage set, or nullptr.
const char* refusal_before_decoding(EntryDecoding& d);

// Where decoded bytes go: `write` takes n bytes and returns 0, or an errno
// value when they could not be written.
struct DecodedBytesSink {
    int (*write)(void* user, const uint8_t* bytes, size_t n);
    void* user;
};

// Decodes the file's bytes, reporting progress, and hands them to `sink`
// (when not null) in pieces of up to hand_over_size bytes, each of them once
// no damage has shown at the checkpoint after it. After a write error the
// rest is decoded and dropped, or with `stop_at_write_error` the loop stops.
// Returns the errno of the first write error, or 0.
int decode_entry_bytes(EntryDecoding& d, const DecodedBytesSink* sink, bool stop_at_write_error);
// The same for a comparison: each run of up to checkpoint_distance bytes
// reaches `sink` as soon as it is decoded, before the check after it, and a
// run cut by a decoded end-of-file value ends with a call whose bytes are
// null. Stops at the first write error and returns it, or 0.
int decode_entry_unchecked(EntryDecoding& d, const DecodedBytesSink& sink);

}  // namespace vorlix
