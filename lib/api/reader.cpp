// SPDX-License-Identifier: LGPL-3.0-or-later
// The public interface's reader: the header at once, then the entries in
// order through one coding, with the checks that find a damaged archive.
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "api/api_context.h"
#include "api/callback_streams.h"
#include "archive/damage_origin.h"
#include "archive/archive_header.h"
#include "archive/entry_decoding.h"
#include "base/tracked_array.h"
#include "transform/coding_session.h"

using namespace vorlix;

namespace {

// What the coding of the entries needs, made with the reader's resources.
struct ReadState {
    TrackedArray<char> header;
    TrackedArray<char*> names{1};
    TrackedArray<int64_t> sizes{1};
    CodedStream stream;
    int64_t total = 0;  // the bytes of all entries
    // Made by the first call that decodes, so that reading the header alone
    // (a listing) sets up no tables.
    std::unique_ptr<CodingSession> session;
};

// The sinks of decoded bytes: a buffer, or the caller's callback.
struct BufferSink {
    // Moves forward with each run, so consecutive runs of an entry land one after the other.
    uint8_t* at;
};

// Does no bounds check of its own: vorlix_reader_read_buffer compares the entry's size with the
// capacity before any decoding starts.
int write_to_buffer(void* user, const uint8_t* bytes, size_t n) {
    BufferSink& b = *static_cast<BufferSink*>(user);
    std::memcpy(b.at, bytes, n);
    b.at += n;
    return 0;
}

struct CallbackSink {
    vorlix_write_fn write;
    void* user;
};

int write_to_callback(void* user, const uint8_t* bytes, size_t n) {
    const CallbackSink& c = *static_cast<const CallbackSink*>(user);
    // Whatever nonzero value the callback returns becomes EIO; decode() then reports
    // VORLIX_ERROR_WRITE_CALLBACK, and the value itself is lost.
    return c.write(c.user, bytes, n) == 0 ? 0 : EIO;
}

// The length of the rest of a seekable stream from its position, or -1.
int64_t rest_of_stream(FILE* file) {
    // Fails on a pipe, for example, and the length is then unknown.
    const off_t at = ftello(file);
    if (at < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(file);
    // The header is read from the old position, so it must be restored. From position 100 in a
    // stream of 1000 bytes the result is 900.
    if (fseeko(file, at, SEEK_SET) != 0) return -1;
    return end >= at ? int64_t(end - at) : -1;
}

}  // namespace

// A reader goes through two stages. start() scans the header into state and entries; decode() then
// takes one entry per call, in order, through a single coding session made at the first call. The
// first error is kept in the context and given again by later calls, so a failed reader can only
// be queried and freed.
struct vorlix_reader {
    ApiContext context;
    FILE* archive = nullptr;
    bool owns_archive = false;
    std::unique_ptr<ReadState> state;
    std::vector<vorlix_entry> entries;
    int32_t level = 0;
    // Taken from the first scan, before the entries are parsed, so it is still known when that
    // parse fails. It stays -1 if the scan itself failed.
    long declared_count = -1;
    // The entry to decode next, and so also the number decoded in full.
    size_t next = 0;
    std::optional<DamageOrigin> origin;  // once the coding exists

    explicit vorlix_reader(const vorlix_options* options) : context(options) {}
    ~vorlix_reader() {
        {
            // The state was made with the context's resources, so they must be installed again
            // while it is freed. Left to the implicit member destruction, it would be freed
            // outside any scope.
            ResourceScope scope(context.resources);
            state.reset();
        }
        if (owns_archive && archive) fclose(archive);
    }

    // Reads the header; `length` is the archive's length from the stream's
    // position, or -1 where it is not known.
    vorlix_result start(int64_t length) {
        // Only a stream made here can be null, since vorlix_reader_create_file refuses a null
        // file.
        if (!archive) return context.set_error(stream_unavailable());
        if (!context.choose_kernels()) return context.error.result;
        return run_in(context, [&] {
            state = std::make_unique<ReadState>();
            ReadState& s = *state;
            HeaderScan scan = scan_archive_header(archive, s.header);
            if (scan.status == HeaderStatus::Ok) {
                level = scan.level;
                declared_count = scan.count;
                scan = parse_archive_entries(scan, s.header, s.names, s.sizes);
            }
            switch (scan.status) {
                case HeaderStatus::Ok:
                    break;
                case HeaderStatus::NotArchive:
                    // A failed read can look like a foreign or short file, so the stream's error
                    // flag decides between an I/O error and a verdict on the contents.
                    return context.set_error(ferror(archive) ? VORLIX_ERROR_IO : VORLIX_ERROR_NOT_ARCHIVE,
                                             -1, -1, ferror(archive) ? (errno ? errno : EIO) : 0);
                case HeaderStatus::Corrupted:
                    return context.set_error(VORLIX_ERROR_HEADER_CORRUPTED, -1, scan.offset);
                case HeaderStatus::Truncated:
                    return context.set_error(ferror(archive) ? VORLIX_ERROR_IO : VORLIX_ERROR_HEADER_TRUNCATED,
                                             -1, -1, ferror(archive) ? (errno ? errno : EIO) : 0);
            }
            // Only the name pointers are copied, so state has to live as long as the entries are
            // handed out.
            for (int32_t i = 0; i < scan.count; ++i) entries.push_back({s.names[i], uint64_t(s.sizes[i])});
            s.stream.start = scan.length;
            // A header of 40 bytes in an archive of 1000 leaves the coded bytes from 40 to 1000.
            // With an unknown length (-1) the end is open, and damage has to show in the decoding
            // itself.
            s.stream.end = length >= scan.length ? length : INT64_MAX;
            int64_t total = 0;
            // The test comes before the addition because signed overflow is undefined. Once the
            // total has reached INT64_MAX it stays there: no room is left, so any further positive
            // size clamps it again.
            for (int32_t i = 0; i < scan.count; ++i)
                total = s.sizes[i] > INT64_MAX - total ? INT64_MAX : total + s.sizes[i];
            s.total = total;
            return VORLIX_OK;
        });
    }

    // The coding of the entries, from the stream's start.
    void start_coding() {
        ReadState& s = *state;
        if (s.session) return;
        s.session = std::make_unique<CodingSession>(level, CoderMode::Decompress, archive, s.total);
        // Made together with the session, so that refusal() and decode() can use origin without a
        // test. vorlix_reader_finish does test it, as it may run with no entry decoded.
        origin.emplace(s.session->coder);
    }

    // The first entry damage shown at entry i may have spoilt: at levels 1
    // to 9 one entry with bytes before the first the decoder met the end in,
    // since the first wrong byte often lies there.
    int32_t first_suspect(int32_t i) const { return level == 0 ? origin->first_damaged(i) : origin->first_suspect(i); }

    // The checks before entry i's first byte: the error they find, or OK.
    vorlix_result refusal(EntryDecoding& d, int32_t i) {
        // OK means that decoding may go on. Any refusal other than mismatched sizes is reported as
        // too large.
        if (!refusal_before_decoding(d)) return VORLIX_OK;
        if (d.damage == ExtractOutcome::SizesMismatch)
            return context.set_error(VORLIX_ERROR_SIZES_MISMATCH, origin->first_mismatched(i));
        // The origin must be given the coder's state before first_suspect() asks it; decode()
        // keeps the same order.
        origin->decoded(state->session->coder, i);
        return context.set_error(VORLIX_ERROR_TOO_LARGE, first_suspect(i));
    }

    // Decodes the next entry into `sink` (null: dropped); `unchecked`, each
    // run as soon as it is decoded. With `check_only`, decodes nothing.
    vorlix_result decode(const DecodedBytesSink* sink, bool unchecked = false, bool check_only = false) {
        if (context.failed()) return context.error.result;
        // Reading past the last entry is recorded like any other error, so the reader can't be
        // finished afterwards.
        if (next >= entries.size()) return context.set_error(VORLIX_ERROR_WRONG_ORDER);
        const int32_t i = int32_t(next);
        // Set before the coding runs, so that events and exceptions name this entry.
        context.entry = i;
        return run_in(context, [&] {
            ReadState& s = *state;
            start_coding();
            // Made anew for each entry, while the session carries on from the one before. That is
            // why entries can't be decoded out of order.
            EntryDecoding d{*s.session, s.stream, s.sizes[i]};
            const vorlix_result refused = refusal(d, i);
            // A check returns without moving next, so the read that follows decodes this same
            // entry.
            if (refused != VORLIX_OK || check_only) return refused;
            // The unchecked form dereferences the sink, so it must not be combined with a null
            // one; the only caller that asks for it passes a sink.
            const int write_error = unchecked ? decode_entry_unchecked(d, *sink) : decode_entry_bytes(d, sink, true);
            origin->decoded(s.session->coder, i);
            // Damage is tested before the write error, so it wins when both occurred.
            if (d.damage == ExtractOutcome::ArchiveDamaged)
                return context.set_error(VORLIX_ERROR_DAMAGED, first_suspect(i));
            if (write_error) return context.set_error(VORLIX_ERROR_WRITE_CALLBACK, i);
            // Reached only by an entry that was decoded and delivered in full. After a failure
            // next still points at the entry that failed.
            origin->judged(i, s.sizes[i]);
            ++next;
            return VORLIX_OK;
        });
    }
};

namespace {

vorlix_reader* new_reader(vorlix_reader** reader, const vorlix_options* options) {
    *reader = new (std::nothrow) vorlix_reader(options);
    return *reader;
}

}  // namespace

extern "C" {

VORLIX_API vorlix_result vorlix_reader_create_buffer(vorlix_reader** reader, const void* data, size_t size,
                                                     const vorlix_options* options) {
    // If start() fails, the reader still exists and is left in the caller's pointer, so that
    // vorlix_reader_error can tell the details; the caller must free it even then. The other two
    // create calls do the same.
    if (!reader) return VORLIX_ERROR_INVALID_ARGUMENT;
    *reader = nullptr;
    if (!data && size > 0) return VORLIX_ERROR_INVALID_ARGUMENT;
    vorlix_reader* r = new_reader(reader, options);
    if (!r) return VORLIX_ERROR_OUT_OF_MEMORY;
    static const uint8_t nothing = 0;
    // An empty buffer may be given as null, but memcpy must not get a null pointer even for zero
    // bytes, so the address of a static byte takes its place.
    r->archive = open_memory_reader(data ? data : &nothing, size);
    r->owns_archive = true;
    // A size that int64_t can't hold is passed on as unknown.
    return r->start(size > size_t(INT64_MAX) ? -1 : int64_t(size));
}

VORLIX_API vorlix_result vorlix_reader_create_file(vorlix_reader** reader, FILE* file, const vorlix_options* options) {
    if (!reader) return VORLIX_ERROR_INVALID_ARGUMENT;
    *reader = nullptr;
    if (!file) return VORLIX_ERROR_INVALID_ARGUMENT;
    vorlix_reader* r = new_reader(reader, options);
    if (!r) return VORLIX_ERROR_OUT_OF_MEMORY;
    // owns_archive stays false, so freeing the reader leaves the caller's file open.
    r->archive = file;
    return r->start(rest_of_stream(file));
}

VORLIX_API vorlix_result vorlix_reader_create_callback(vorlix_reader** reader, vorlix_read_fn read, void* read_user,
                                                       const vorlix_options* options) {
    if (!reader) return VORLIX_ERROR_INVALID_ARGUMENT;
    *reader = nullptr;
    if (!read) return VORLIX_ERROR_INVALID_ARGUMENT;
    vorlix_reader* r = new_reader(reader, options);
    if (!r) return VORLIX_ERROR_OUT_OF_MEMORY;
    r->archive = open_callback_reader(read, read_user);
    r->owns_archive = true;
    // A callback can't be asked for its length, so the end of the coded bytes stays open.
    return r->start(-1);
}

VORLIX_API int vorlix_reader_level(const vorlix_reader* reader) { return reader ? reader->level : -1; }

VORLIX_API size_t vorlix_reader_count(const vorlix_reader* reader) { return reader ? reader->entries.size() : 0; }

VORLIX_API const vorlix_entry* vorlix_reader_entry(const vorlix_reader* reader, size_t i) {
    // The pointer stays valid until the reader is freed, since entries grows only in start().
    return reader && i < reader->entries.size() ? &reader->entries[i] : nullptr;
}

VORLIX_API size_t vorlix_reader_next(const vorlix_reader* reader) { return reader ? reader->next : 0; }

VORLIX_API vorlix_result vorlix_reader_read_buffer(vorlix_reader* reader, void* out, size_t capacity) {
    if (!reader || (!out && capacity > 0)) return VORLIX_ERROR_INVALID_ARGUMENT;
    if (reader->context.failed()) return reader->context.error.result;
    // Returned without being recorded, so the caller can try again with a larger buffer. With no
    // entry left the test is passed over, and decode() reports the wrong order.
    if (reader->next < reader->entries.size() && reader->entries[reader->next].size > capacity)
        return VORLIX_ERROR_BUFFER_TOO_SMALL;
    BufferSink buffer{static_cast<uint8_t*>(out)};
    const DecodedBytesSink sink{write_to_buffer, &buffer};
    return reader->decode(&sink);
}

VORLIX_API vorlix_result vorlix_reader_read_callback(vorlix_reader* reader, vorlix_write_fn write, void* write_user) {
    if (!reader || !write) return VORLIX_ERROR_INVALID_ARGUMENT;
    CallbackSink callback{write, write_user};
    const DecodedBytesSink sink{write_to_callback, &callback};
    return reader->decode(&sink);
}

VORLIX_API vorlix_result vorlix_reader_read_unchecked(vorlix_reader* reader, vorlix_write_fn write, void* write_user) {
    if (!reader || !write) return VORLIX_ERROR_INVALID_ARGUMENT;
    CallbackSink callback{write, write_user};
    const DecodedBytesSink sink{write_to_callback, &callback};
    return reader->decode(&sink, true);
}

VORLIX_API vorlix_result vorlix_reader_check(vorlix_reader* reader) {
    if (!reader) return VORLIX_ERROR_INVALID_ARGUMENT;
    // The null sink is not touched, because decode() returns before any bytes are made.
    return reader->decode(nullptr, false, true);
}

VORLIX_API long vorlix_reader_declared_count(const vorlix_reader* reader) {
    return reader ? reader->declared_count : -1;
}

VORLIX_API vorlix_result vorlix_reader_skip(vorlix_reader* reader) {
    if (!reader) return VORLIX_ERROR_INVALID_ARGUMENT;
    // The entry is decoded in full and only its bytes are dropped: the entries after it need the
    // coder's state, and damage in it is still found.
    return reader->decode(nullptr);
}

VORLIX_API vorlix_result vorlix_reader_finish(vorlix_reader* reader) {
    if (!reader) return VORLIX_ERROR_INVALID_ARGUMENT;
    if (reader->context.failed()) return reader->context.error.result;
    // Finishing with entries left is an error that sticks: the remaining ones can't be read
    // afterwards.
    if (reader->next != reader->entries.size()) return reader->context.set_error(VORLIX_ERROR_WRONG_ORDER);
    reader->context.entry = -1;
    // The last entry with bytes ended before its segments did (with no
    // entry decoded, none had bytes).
    if (reader->origin && reader->origin->left_over(reader->state->session->coder))
        return reader->context.set_error(VORLIX_ERROR_DAMAGED, reader->origin->first_left_over());
    return VORLIX_OK;
}

VORLIX_API vorlix_result vorlix_reader_error(const vorlix_reader* reader, vorlix_error* detail) {
    if (!reader) return VORLIX_ERROR_INVALID_ARGUMENT;
    // The detail is optional and is filled on success too, with VORLIX_OK.
    if (detail) *detail = reader->context.error;
    return reader->context.error.result;
}

VORLIX_API uint64_t vorlix_reader_memory_peak(const vorlix_reader* reader) {
    return reader ? uint64_t(reader->context.resources.memory.peak_bytes) : 0;
}

// Null is allowed, as delete ignores it. The destructor closes the stream only if the reader made
// it.
VORLIX_API void vorlix_reader_free(vorlix_reader* reader) { delete reader; }

}  // extern "C"
