// SPDX-License-Identifier: LGPL-3.0-or-later
// The decoding of one stored file's bytes with the checks that find a damaged
// archive.
//
// The byte loop decodes a file's bytes in runs from one checkpoint to the
// next: after the first byte and at every multiple of 4096 it looks for
// signs of a damaged archive, and after the last byte; once one shows, the
// file cannot be right and the loop stops (so a damaged size cannot make the
// run go on for long). The bytes are handed on in pieces of up to 64 KiB,
// each of them checked at a checkpoint first.
#include "archive/entry_decoding.h"

#include "archive/archive_end.h"
#include "base/coding_resources.h"

namespace vorlix {

int32_t EntryDecoding::decode_run(uint8_t* out, int32_t n) {
    const int32_t good = session.segments.decode(session.coder, out, n);
    if (session.watch.see) session.watch.see(session.watch.user, out, size_t(good));
    if (good < n && damage == ExtractOutcome::Done) damage = ExtractOutcome::ArchiveDamaged;
    return good;
}

bool EntryDecoding::damage_seen(int64_t taken) {
    if (read_past_archive_end(session.coder) || exceeds_stream(session.coder, stream, size - taken))
        damage = ExtractOutcome::ArchiveDamaged;
    // The watcher judges the whole entry once, after its last byte.
    if (taken == size && damage == ExtractOutcome::Done && session.watch.judge &&
        !session.watch.judge(session.watch.user))
        damage = ExtractOutcome::ArchiveDamaged;
    return damage != ExtractOutcome::Done;
}

const char* refusal_before_decoding(EntryDecoding& d) {
    if (d.size > 0 && !d.session.segments.at_segment_boundary()) {
        d.damage = ExtractOutcome::SizesMismatch;
        return "the stored sizes do not fit the coded stream";
    }
    if (least_stream_bytes(d.size) > stream_bytes_left(d.session.coder, d.stream)) {
        d.damage = ExtractOutcome::ArchiveDamaged;
        return "more than the rest of the archive can hold";
    }
    return nullptr;
}

int decode_entry_bytes(EntryDecoding& d, const DecodedBytesSink* sink, bool stop_at_write_error) {
    uint8_t held[hand_over_size];
    int32_t held_count = 0;
    int write_error = 0;
    const auto hand_over = [&] {
        if (sink && !write_error && held_count > 0) write_error = sink->write(sink->user, held, size_t(held_count));
        held_count = 0;
    };
    int64_t taken = 0;
    while (taken < d.size) {
        const int64_t checkpoint = d.next_checkpoint(taken);
        while (taken < checkpoint) {
            const int32_t n = int32_t(checkpoint - taken);
            const int32_t good = d.decode_run(held + held_count, n);
            const int32_t run = good < n ? good + 1 : n;
            held_count += run;
            taken += run;
        }
        if (taken == d.size) break;
        if (d.damage_seen(taken)) break;
        if (held_count > hand_over_size - checkpoint_distance) hand_over();
        if (write_error && stop_at_write_error) return write_error;
        if (taken != 1) report_progress(taken);
    }
    if (!d.damage_seen(taken)) hand_over();
    return write_error;
}

}  // namespace vorlix
