// SPDX-License-Identifier: LGPL-3.0-or-later
// Per-file compression: blocks cut into segments, verified by decoding them
// again, and stored as one plain segment when the check fails.
#include "transform/file_compression.h"

#include <cstdio>
#include <cstring>

#include "base/coding_resources.h"
#include "base/failure.h"
#include "transform/coding_session.h"
#include "transform/segment_stream.h"

namespace vorlix {

namespace {

// 4 MiB shifted left by the level; level 9 would be 2^31 and is capped.
int32_t block_size(int32_t level) { return level >= 9 ? 0x7FFFFFFF : int32_t(0x400000) << level; }

// Streams are read, and blocks verified, in pieces of this size.
constexpr int32_t piece_size = 16384;

// Room for the segment headers of a block of n bytes held in memory, past
// its bytes: a 13-byte header for every 832 bytes and 20 more (real blocks
// have far fewer); a stream that needs more makes the buffer grow.
int32_t header_room(int32_t n) { return n / 64 + 256; }

[[noreturn]] void fail_temporary_stream(const SpillStreams& spill, FILE* tmp) {
    if (spill.failed) spill.failed(spill.user);
    if (tmp) fclose(tmp);
    fail("");
}

// A failed write into the archive (a full disk, a file size limit) ends the
// coding at the piece that met it, where the caller asked to hear of it.
void check_archive(const CodingSession& session) {
    const ArchiveFailure& failure = session.archive_failure;
    if (!failure.report || !ferror(session.coder.archive)) return;
    failure.report(failure.user);
    fail("");
}

// The first byte where the decoded block differs from the file's, if any.
struct BlockCheck {
    bool failed = false;
    int64_t at = 0;    // index in the block
    int32_t input = 0;    // the file's byte there, or EOF
    int32_t decoded = 0;  // the decoded byte, or -1
};

// Decodes n bytes of the block's segment stream (the coder's verification
// source) and compares them with the next n bytes of `file`. It fails at the
// first byte that differs, with the decoder having taken exactly the bytes
// up to that one: a decoder left inside a stale segment goes on from there
// into the next block's check.
BlockCheck verify_block(CodingSession& session, ByteReader& file, int32_t n) {
    ByteReader& source = *session.coder.verify_source;
    uint8_t decoded[piece_size];
    BlockCheck check;
    for (int32_t k = 0; k < n;) {
        const int32_t m = n - k < piece_size ? n - k : piece_size;
        const SegmentDecoder before = session.segments;
        const ByteReader::Mark mark = source.mark();
        const int32_t good = session.segments.decode(session.coder, decoded, m);
        int c = EOF;
        const int32_t same = int32_t(file.match(decoded, size_t(good), c));
        // A decoded end-of-file value differs from whatever the file holds.
        if (same == good && good < m) c = file.next();
        if (same == m) {
            // The last bytes compared, for a stream that turns out longer.
            check.input = check.decoded = c;
            k += m;
            continue;
        }
        check = {true, k + same, c, same < good ? decoded[same] : -1};
        // The decoder took the piece, or up to its end-of-file value: back to
        // the piece's start, and through the differing byte only.
        const int32_t taken = good < m ? good + 1 : m;
        if (same + 1 < taken) {
            session.segments = before;
            source.back_to(mark);
            session.segments.decode(session.coder, decoded, same + 1);
        }
        return check;
    }
    return check;
}

// Codes the bytes, each after report_progress(p) with p counting on (a count
// is reported only at multiples of 4096). At level 0 the bytes go to the
// archive at once after their counts: nothing can tell the two orders apart.
void code_counted(ByteCoder& coder, const uint8_t* bytes, size_t n, int64_t& p) {
    if (coder.level == 0) {
        for (int64_t count = (p + 4095) / 4096 * 4096; count < p + int64_t(n); count += 4096) report_progress(count);
        coder.encode_bytes(bytes, n);
        p += int64_t(n);
        return;
    }
    while (n > 0) {
        report_progress(p);
        const size_t run = size_t(4096 - p % 4096) < n ? size_t(4096 - p % 4096) : n;
        coder.encode_bytes(bytes, run);
        bytes += run;
        n -= run;
        p += int64_t(run);
    }
}

// After a failed check: the block as one Plain segment of n bytes, as the
// file gives them. Where the file ends first, the end-of-file value is coded
// as its low eight bits, 0xFF, and nothing after it; returns the index of
// that byte in the file, or -1.
int64_t code_plain(ByteCoder& coder, ByteReader& file, int32_t n, int64_t done) {
    coder.encode_byte(0);
    coder.encode_byte(n >> 24);
    coder.encode_byte(n >> 16);
    coder.encode_byte(n >> 8);
    coder.encode_byte(n);
    uint8_t piece[piece_size];
    int64_t p = done;
    for (int32_t k = 0; k < n;) {
        const int32_t m = n - k < piece_size ? n - k : piece_size;
        const int32_t got = int32_t(file.take(piece, size_t(m)));
        code_counted(coder, piece, size_t(got), p);
        k += got;
        if (got < m) {
            report_progress(p);
            coder.encode_byte(EOF);
            return done + k;
        }
    }
    return -1;
}

// What the check of a block leads to: the verified segment stream is coded
// (by `code_stream`), or the block is coded as one Plain segment, or nothing
// when the file ended inside the block. Returns where the file ended, or -1.
template <class CodeStream>
int64_t code_checked_block(ByteCoder& coder, const BlockCheck& check, ByteReader& again, int32_t n,
                           int64_t done, CodeStream code_stream) {
    if (check.input == EOF) return done + check.at;
    if (!check.failed) {
        code_stream();
        return -1;
    }
    Event fallback{EventKind::TransformFallback};
    fallback.at = done + check.at;
    fallback.input = check.input;
    fallback.decoded = check.decoded;
    send_event(fallback);
    return code_plain(coder, again, n, done);
}

// The per-block work of one file.
struct BlockRun {
    BlockRun(CodingSession& session, FILE* input) : session(session), input(input) {}

    CodingSession& session;
    FILE* input;
    int64_t done = 0;  // file bytes in earlier blocks

    // The block in memory: one read, the segment stream and its check in
    // memory, one write (level 0, and every level where the caller gives no
    // temporary streams). Returns where the file ended, or -1.
    int64_t store_block(int32_t n) {
        ByteCoder& coder = session.coder;
        BlockBuffers& buffers = session.blocks;
        uint8_t* const data = BlockBuffers::room(buffers.data, 5 + n).data() + 5;
        TrackedArray<uint8_t>& stream_buffer = BlockBuffers::room(buffers.stream, n + header_room(n));
        const int32_t got = int32_t(fread(data, 1, size_t(n), input));
        int64_t length = 0;
        const uint8_t* stream = write_segments(data, got, n, done, stream_buffer, length);
        ByteReader source(stream, size_t(length));
        coder.verify_source = &source;
        ByteReader file(data, size_t(got));
        BlockCheck check = verify_block(session, file, n);
        if (!check.failed && source.next() != EOF) check = {true, n, check.input, check.decoded};
        coder.verify_source = nullptr;
        ByteReader again(data, size_t(got));
        int64_t p = done;
        return code_checked_block(coder, check, again, n, done,
                                  [&] { code_counted(coder, stream, size_t(length), p); });
    }

    // Levels 1 to 9, whose blocks reach 1 GiB: the segment stream goes to a
    // temporary stream, and the file is read again for the check. Returns
    // where the file ended, or -1.
    int64_t code_block(int32_t n) {
        ByteCoder& coder = session.coder;
        const SpillStreams& spill = session.spill;
        FILE* tmp = spill.open(spill.user);
        if (!tmp) fail_temporary_stream(spill, nullptr);
        const long block_start = ftell(input);
        write_segments(input, tmp, n);
        // A short write (full disk) must not pass for a verified block.
        if (fflush(tmp) != 0 || ferror(tmp)) fail_temporary_stream(spill, tmp);
        rewind(tmp);
        uint8_t stream_piece[piece_size], file_piece[piece_size];
        ByteReader source(tmp, stream_piece, sizeof stream_piece);
        coder.verify_source = &source;
        fseek(input, block_start, SEEK_SET);
        ByteReader file(input, file_piece, sizeof file_piece);
        BlockCheck check = verify_block(session, file, n);
        if (!check.failed && source.next() != EOF) check = {true, n, check.input, check.decoded};
        coder.verify_source = nullptr;
        fseek(input, block_start, SEEK_SET);
        ByteReader again(input, file_piece, sizeof file_piece);
        int64_t p = done;
        const int64_t ended_at = code_checked_block(coder, check, again, n, done, [&] {
            rewind(tmp);
            for (size_t got; (got = fread(stream_piece, 1, sizeof stream_piece, tmp)) > 0;) {
                code_counted(coder, stream_piece, got, p);
                check_archive(session);
            }
        });
        fclose(tmp);
        // The next block starts where this one ends.
        fseek(input, block_start + long(n), SEEK_SET);
        return ended_at;
    }
};

}  // namespace

int64_t compress_entry(FILE* input, int64_t size, CodingSession& session) {
    const int32_t block = block_size(session.level);
    const bool in_memory = session.level == 0 || !session.spill.open;
    BlockRun run(session, input);
    int64_t remaining = size;
    // Where the input ended before `size` bytes, if it did.
    int64_t ended_at = -1;
    while (remaining > 0 && ended_at < 0) {
        const int32_t n = int32_t(remaining < block ? remaining : block);
        ended_at = in_memory ? run.store_block(n) : run.code_block(n);
        check_archive(session);
        remaining -= n;
        run.done += block;
    }
    // Its `size` bytes must have been all that the file held.
    return ended_at >= 0 ? ended_at : getc(input) == EOF ? size : size + 1;
}

}  // namespace vorlix
