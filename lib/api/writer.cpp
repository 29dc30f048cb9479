// SPDX-License-Identifier: LGPL-3.0-or-later
// The public interface's writer: the header from the entry list, then each
// entry's bytes through one coding.
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/api_context.h"
#include "api/callback_streams.h"
#include "archive/archive_header.h"
#include "archive/stored_names.h"
#include "base/tracked_array.h"
#include "transform/coding_session.h"
#include "transform/file_compression.h"

using namespace vorlix;

namespace {

// A name the header can hold and the extractor accepts.
bool storable_name(const char* name) {
    // The null and empty tests come first because the later checks read the string. Header lines
    // end in CR LF and 0x1A closes the header, so such a byte inside a name would break the entry
    // list.
    return name && name[0] && !has_control_characters(name) && stored_name_is_safe(name);
}

// Where the archive's bytes go: a FILE*, a buffer or the caller's callback,
// counted as they go.
struct ArchiveSink {
    vorlix_write_fn write = nullptr;
    void* user = nullptr;
    FILE* file = nullptr;
    // A flag of its own, because a null buffer with capacity 0 is accepted and the pointer alone
    // could not tell the kind of sink.
    bool to_buffer = false;
    uint8_t* buffer = nullptr;
    size_t capacity = 0;
    // Grows only after a piece was accepted whole, so it never passes capacity in a buffer.
    uint64_t written = 0;
    vorlix_result refusal = VORLIX_OK;  // why the last write was refused
    int system_errno = 0;
};

int write_to_sink(void* user, const void* data, size_t n) {
    ArchiveSink& sink = *static_cast<ArchiveSink*>(user);
    // Leaves before memcpy, which must not be given a null buffer even for zero bytes.
    if (n == 0) return 0;
    if (sink.to_buffer) {
        // Subtracting avoids the overflow that written + n could have. With capacity 100 and 90
        // written, a piece of 20 finds 10 left and is refused whole; the first 90 bytes stay as
        // they are.
        if (sink.capacity - sink.written < n) {
            sink.refusal = VORLIX_ERROR_BUFFER_TOO_SMALL;
            return -1;
        }
        std::memcpy(sink.buffer + sink.written, data, n);
    } else if (sink.file) {
        if (fwrite(data, 1, n, sink.file) != n || fflush(sink.file) != 0) {
            sink.refusal = VORLIX_ERROR_IO;
            sink.system_errno = errno ? errno : EIO;
            return -1;
        }
    } else if (sink.write(sink.user, data, n) != 0) {
        sink.refusal = VORLIX_ERROR_WRITE_CALLBACK;
        return -1;
    }
    sink.written += n;
    return 0;
}

// The user pointer behind open_temporary and temporary_failed: the first needs the caller's
// callback, the second the context that keeps the errno.
struct TemporaryCallback {
    vorlix_temporary_fn open;
    void* user;
    ApiContext* context;
};

FILE* open_temporary(void* user) {
    const TemporaryCallback& t = *static_cast<const TemporaryCallback*>(user);
    return t.open(t.user);
}

// A temporary stream that could not be opened or written: errno says why.
void temporary_failed(void* user) {
    static_cast<TemporaryCallback*>(user)->context->temporary_errno = errno ? errno : EIO;
}

// A write into the archive failed while an entry was coded (a full disk):
// the coding stops there, and errno says why.
void archive_failed(void* user) { static_cast<ApiContext*>(user)->archive_errno = errno ? errno : EIO; }

}  // namespace

// One archive being written: start, then one successful add per entry in list order, then the
// flush in vorlix_writer_finish. Once the context has failed, add and finish return the stored
// error and code nothing more. The session and the sink's stream hold pointers to members, so a
// writer must stay at one address.
struct vorlix_writer {
    ApiContext context;
    int32_t level = 0;
    std::vector<std::string> names;
    std::vector<uint64_t> sizes;
    // Index of the entry that the next add codes. It moves only on success, and equals
    // names.size() when all entries are in.
    size_t next = 0;
    ArchiveSink sink;
    FILE* archive = nullptr;  // the coder's stream: the caller's FILE*, or one into the sink
    bool direct = false;      // archive is the caller's FILE*
    uint64_t header_bytes = 0;
    uint64_t entry_input = 0;
    TemporaryCallback temporary = {};
    std::unique_ptr<CodingSession> session;

    explicit vorlix_writer(const vorlix_options* options) : context(options) {}
    ~vorlix_writer() {
        // The session goes before the stream it writes to, and under the context's resources.
        if (session) {
            ResourceScope scope(context.resources);
            session.reset();
        }
        // Closing can still push buffered bytes through write_to_sink, so the sink and the
        // caller's buffer or callback must be alive here. A caller's FILE* is left open.
        if (archive && !direct) fclose(archive);
    }

    // The archive's length so far, once the stream is flushed.
    uint64_t archive_bytes() const {
        // The sink counts what it accepted. A direct FILE* bypasses the sink, so there the length
        // is the header plus the coder's own count, whatever the file held before.
        if (!direct) return sink.written;
        return header_bytes + (session ? uint64_t(session->coder.bytes_written()) : 0);
    }

    // The error of a failed write into the sink, once the stream is flushed.
    vorlix_result flush_archive() {
        // ferror also catches a write that failed earlier, when this flush has nothing left to
        // write.
        if (fflush(archive) == 0 && !ferror(archive)) return VORLIX_OK;
        if (direct) return context.set_error(VORLIX_ERROR_IO, context.entry, -1, errno ? errno : EIO);
        // The sink's reason is more exact than errno: a full buffer is reported as
        // VORLIX_ERROR_BUFFER_TOO_SMALL, not as an input or output error.
        if (sink.refusal != VORLIX_OK) return context.set_error(sink.refusal, context.entry, -1, sink.system_errno);
        return context.set_error(VORLIX_ERROR_IO, context.entry, -1, errno ? errno : EIO);
    }

    vorlix_result start(int32_t level_, const vorlix_entry* entries, size_t count) {
        // Null entries are accepted with a count of 0, which gives an archive without files. The
        // count must fit the 32-bit count that the header's reader uses.
        if (level_ < 0 || level_ > 9 || (!entries && count > 0) || count > size_t(INT32_MAX))
            return context.set_error(VORLIX_ERROR_INVALID_ARGUMENT);
        level = level_;
        if (!context.choose_kernels()) return context.error.result;
        return run_in(context, [&] {
            std::string list;
            uint64_t total = 0;
            for (size_t i = 0; i < count; ++i) {
                // The size is checked before it is subtracted, so the subtraction cannot wrap.
                // With total at INT64_MAX - 5, a size of 10 is refused before it is added; the sum
                // must fit the int64_t passed to the session.
                if (!storable_name(entries[i].name) || entries[i].size > uint64_t(INT64_MAX) ||
                    total > uint64_t(INT64_MAX) - entries[i].size)
                    return context.set_error(VORLIX_ERROR_INVALID_ARGUMENT, int64_t(i));
                names.emplace_back(entries[i].name);
                sizes.push_back(entries[i].size);
                total += entries[i].size;
                char size_field[24];
                // 19 digits, the TAB and the closing zero take 21 of the 24 bytes.
                snprintf(size_field, sizeof size_field, "%llu\t", static_cast<unsigned long long>(entries[i].size));
                list += size_field;
                list += entries[i].name;
                list += "\r\n";
            }
            if (direct) {
                archive = sink.file;
            } else {
                archive = open_callback_writer(write_to_sink, &sink);
                if (!archive) return context.set_error(stream_unavailable());
            }
            // The level is a single digit, which the fixed 11 below relies on. One entry "a.txt"
            // of 5 bytes adds a line of 9 bytes, so header_bytes becomes 11 + 9 + 1 = 21.
            write_archive_header(archive, level, list.c_str());
            // "vorlix -L" CR LF, the entry lines, the end-of-header byte.
            header_bytes = 11 + list.size() + 1;
            // Flushing now makes a refused header fail the create call, before anything is coded.
            const vorlix_result flushed = flush_archive();
            if (flushed != VORLIX_OK) return flushed;
            session = std::make_unique<CodingSession>(level, CoderMode::Compress, archive, int64_t(total));
            session->archive_failure = {archive_failed, &context};
            return VORLIX_OK;
        });
    }

    // Codes the next entry from `input` (closed here when `owned`).
    vorlix_result add(FILE* input, bool owned, bool seekable) {
        // An owned input belongs to this method from the call on, so each return path has to close
        // it.
        if (context.failed()) {
            if (owned && input) fclose(input);
            return context.error.result;
        }
        if (!input) return context.set_error(stream_unavailable(), int64_t(next));
        if (next >= names.size()) {
            if (owned) fclose(input);
            return context.set_error(VORLIX_ERROR_WRONG_ORDER);
        }
        context.entry = int64_t(next);
        // The session keeps a pointer to `temporary`, hence a member and not a local. The other
        // branch clears what an earlier entry may have set.
        if (seekable && context.options.open_temporary) {
            temporary = {context.options.open_temporary, context.options.temporary_user, &context};
            session->spill = {open_temporary, temporary_failed, &temporary};
        } else {
            session->spill = {};
        }
        const int64_t size = int64_t(sizes[next]);
        // Cleared first, so that a run that stops early does not show the previous entry's count.
        entry_input = 0;
        const vorlix_result result = run_in(context, [&] {
            const int64_t delivered = compress_entry(input, size, *session);
            entry_input = uint64_t(delivered);
            // The header already states the size. If 60 of 100 bytes came, entry_input is 60, the
            // add fails and `next` stays.
            if (delivered != size) return context.set_error(VORLIX_ERROR_INPUT_SIZE, context.entry);
            return flush_archive();
        });
        if (owned) fclose(input);
        if (result == VORLIX_OK) ++next;
        return result;
    }
};

extern "C" {

// The writer is handed out before start runs, so when start fails the caller still holds it, can
// read the error from it and has to free it. Failures before that leave *writer null.
VORLIX_API vorlix_result vorlix_writer_create(vorlix_writer** writer, int level, const vorlix_entry* entries,
                                              size_t count, vorlix_write_fn write, void* write_user,
                                              const vorlix_options* options) {
    if (!writer) return VORLIX_ERROR_INVALID_ARGUMENT;
    *writer = nullptr;
    if (!write) return VORLIX_ERROR_INVALID_ARGUMENT;
    auto* w = new (std::nothrow) vorlix_writer(options);
    if (!w) return VORLIX_ERROR_OUT_OF_MEMORY;
    w->sink.write = write;
    w->sink.user = write_user;
    *writer = w;
    return w->start(level, entries, count);
}

VORLIX_API vorlix_result vorlix_writer_create_file(vorlix_writer** writer, int level, const vorlix_entry* entries,
                                                   size_t count, FILE* file, const vorlix_options* options) {
    if (!writer) return VORLIX_ERROR_INVALID_ARGUMENT;
    *writer = nullptr;
    if (!file) return VORLIX_ERROR_INVALID_ARGUMENT;
    auto* w = new (std::nothrow) vorlix_writer(options);
    if (!w) return VORLIX_ERROR_OUT_OF_MEMORY;
    w->sink.file = file;
    w->direct = true;
    *writer = w;
    return w->start(level, entries, count);
}

// The buffer must outlive the writer. Even an empty list needs 11 + 1 = 12 bytes, so a smaller
// capacity fails in start.
VORLIX_API vorlix_result vorlix_writer_create_buffer(vorlix_writer** writer, int level, const vorlix_entry* entries,
                                                     size_t count, void* buffer, size_t capacity,
                                                     const vorlix_options* options) {
    if (!writer) return VORLIX_ERROR_INVALID_ARGUMENT;
    *writer = nullptr;
    if (!buffer && capacity > 0) return VORLIX_ERROR_INVALID_ARGUMENT;
    auto* w = new (std::nothrow) vorlix_writer(options);
    if (!w) return VORLIX_ERROR_OUT_OF_MEMORY;
    w->sink.to_buffer = true;
    w->sink.buffer = static_cast<uint8_t*>(buffer);
    w->sink.capacity = capacity;
    *writer = w;
    return w->start(level, entries, count);
}

VORLIX_API vorlix_result vorlix_writer_add_buffer(vorlix_writer* writer, const void* data, size_t size) {
    if (!writer || (!data && size > 0)) return VORLIX_ERROR_INVALID_ARGUMENT;
    if (writer->context.failed()) return writer->context.error.result;
    // A wrong size is found before any byte is coded. With no entry left the test is skipped, and
    // add judges the order.
    if (writer->next < writer->sizes.size() && writer->sizes[writer->next] != size)
        return writer->context.set_error(VORLIX_ERROR_INPUT_SIZE, int64_t(writer->next));
    // Gives the memory reader a valid address when an empty entry comes with null data.
    static const uint8_t nothing = 0;
    return writer->add(open_memory_reader(data ? data : &nothing, size), true, false);
}

VORLIX_API vorlix_result vorlix_writer_add_file(vorlix_writer* writer, FILE* file) {
    if (!writer || !file) return VORLIX_ERROR_INVALID_ARGUMENT;
    // The file stays the caller's to close. Only this way of adding passes `seekable`, and with it
    // the use of open_temporary.
    return writer->add(file, false, true);
}

VORLIX_API vorlix_result vorlix_writer_add_callback(vorlix_writer* writer, vorlix_read_fn read, void* read_user) {
    if (!writer || !read) return VORLIX_ERROR_INVALID_ARGUMENT;
    // The length of a callback's data is unknown beforehand, so a wrong one shows only after
    // coding, in add.
    return writer->add(open_callback_reader(read, read_user), true, false);
}

VORLIX_API vorlix_result vorlix_writer_finish(vorlix_writer* writer, uint64_t* archive_size) {
    if (!writer) return VORLIX_ERROR_INVALID_ARGUMENT;
    if (writer->context.failed()) return writer->context.error.result;
    if (writer->next != writer->names.size()) return writer->context.set_error(VORLIX_ERROR_WRONG_ORDER);
    // Errors from here on belong to no single entry.
    writer->context.entry = -1;
    const vorlix_result result = run_in(writer->context, [&] {
        // The coder's last bytes go into the stream first; flushing the stream before would leave
        // them in its buffer.
        writer->session->coder.flush();
        return writer->flush_archive();
    });
    // On failure *archive_size keeps its old value.
    if (result == VORLIX_OK && archive_size) *archive_size = writer->archive_bytes();
    return result;
}

VORLIX_API uint64_t vorlix_writer_entry_input(const vorlix_writer* writer) { return writer ? writer->entry_input : 0; }

VORLIX_API uint64_t vorlix_writer_archive_size(const vorlix_writer* writer) {
    return writer ? writer->archive_bytes() : 0;
}

// Also works on a writer whose creation failed in start; a null `detail` asks for the result
// alone.
VORLIX_API vorlix_result vorlix_writer_error(const vorlix_writer* writer, vorlix_error* detail) {
    if (!writer) return VORLIX_ERROR_INVALID_ARGUMENT;
    if (detail) *detail = writer->context.error;
    return writer->context.error.result;
}

VORLIX_API uint64_t vorlix_writer_memory_peak(const vorlix_writer* writer) {
    return writer ? uint64_t(writer->context.resources.memory.peak_bytes) : 0;
}

// Accepts null and a writer in any state, but does not finish the archive: vorlix_writer_finish
// has to come before it.
VORLIX_API void vorlix_writer_free(vorlix_writer* writer) { delete writer; }

}  // extern "C"
