// SPDX-License-Identifier: LGPL-3.0-or-later
#include "driver/set_part_coding.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "driver/platform.h"
#include "driver/printable_name.h"
#include "driver/set_naming.h"
#ifndef _WIN32
#include "vorlix.h"
#endif

namespace vorlix {

// The order is a contract with code_part: name 0 is the describing entry and name i + 1 is the
// part's unit i. `index` counts from 0, the part number in the name from 1.
std::vector<std::string> part_entry_names(const SetPlan& plan, int32_t index) {
    const SetPart& part = plan.parts[size_t(index)];
    std::vector<std::string> names;
    names.push_back(set_entry_name(plan.id, index + 1, int32_t(plan.parts.size())));
    for (int32_t u = part.first_unit; u < part.first_unit + part.unit_count; ++u)
        names.push_back(unit_name(plan, plan.units[size_t(u)]));
    return names;
}

#ifndef _WIN32

namespace {

// A piece of a file as a stream of its own: `size` bytes from `offset`,
// seekable, so that the writer reads it again for its check.
struct Range {
    // The stream belongs to code_unit; Range never closes it. `at` counts from the start of the
    // piece, not of the file.
    FILE* file;
    int64_t offset;
    int64_t size;
    int64_t at = 0;
};

ssize_t range_read(void* cookie, char* data, size_t n) {
    Range& r = *static_cast<Range*>(cookie);
    const int64_t left = r.size - r.at;
    if (int64_t(n) > left) n = size_t(left);
    if (n == 0) return 0;
    // Seeks before each read, so range_seek only has to change `at`. With offset 100, size 10 and
    // `at` 4, at most 6 bytes are read, from 104.
    if (fseeko(r.file, r.offset + r.at, SEEK_SET) != 0) return -1;
    const size_t got = fread(data, 1, n, r.file);
    // Bytes that did arrive before an error are still handed over; -1 is returned only when there
    // were none.
    if (got == 0 && ferror(r.file)) return -1;
    r.at += int64_t(got);
    return ssize_t(got);
}

int range_seek(void* cookie, off64_t* position, int whence) {
    Range& r = *static_cast<Range*>(cookie);
    // The end is that of the piece: with size 10, SEEK_END and -3 give 7. The result goes back
    // through *position, as fopencookie requires.
    const int64_t to = whence == SEEK_SET ? *position : whence == SEEK_CUR ? r.at + *position : r.size + *position;
    if (to < 0) return -1;
    r.at = to;
    *position = to;
    return 0;
}

FILE* open_temporary(void*) { return tmpfile(); }

// The part's file, whose write errors are told apart from read errors.
struct Output {
    // `error` keeps the errno of the first failed write, and 0 means none has failed.
    FILE* file;
    int error = 0;
};

int write_output(void* user, const void* data, size_t n) {
    Output& out = *static_cast<Output*>(user);
    // After one failure nothing more is written, so no later data can follow a gap in the archive.
    if (out.error == 0 && fwrite(data, 1, n, out.file) == n) return 0;
    // EIO stands in when errno is 0, because code_part takes error 0 as success.
    if (out.error == 0) out.error = errno ? errno : EIO;
    errno = out.error;
    return -1;
}

void on_event(void* user, const vorlix_event* event) {
    if (event->kind != VORLIX_EVENT_PROGRESS) return;
    auto* p = static_cast<std::pair<PartCoding*, int64_t>*>(user);
    // `second` holds the bytes of the units already finished: with 100 of them and an event at 30,
    // `done` becomes 130. Relaxed order is enough for a progress figure on which no other data
    // depends.
    p->first->done.store(p->second + event->at, std::memory_order_relaxed);
}

std::string system_message(const std::string& name, int error) {
    return printable_name(name.c_str()) + ": " + strerror(error);
}

// Codes one unit; empty on success, else the message.
std::string code_unit(vorlix_writer* writer, const SetFile& file, const SetUnit& unit) {
    FILE* input = fopen(file.path.c_str(), "rb");
    if (!input) return system_message(file.path, errno);
    // The state is taken before and after coding and compared, to notice a file altered while it
    // was being read.
    FileState before, after;
    if (!stream_state(input, before)) {
        const int error = errno;
        fclose(input);
        return system_message(file.path, error);
    }
    if (before.directory) {
        fclose(input);
        return printable_name(file.path.c_str()) + ": became a directory while compressing";
    }
    vorlix_result result;
    Range range{input, unit.offset, unit.size};
    // Pieces 0 marks a whole file, which the writer reads directly; a piece goes through a stream
    // that shows only its range.
    if (unit.pieces == 0) {
        result = vorlix_writer_add_file(writer, input);
    } else {
        // With no close function, fclose(piece) leaves `input` open, which the second stream_state
        // still needs. `range` must outlive `piece`, as it does here.
        cookie_io_functions_t io = {range_read, nullptr, range_seek, nullptr};
        FILE* piece = fopencookie(&range, "rb", io);
        if (!piece) {
            fclose(input);
            return "Out of memory";
        }
        result = vorlix_writer_add_file(writer, piece);
        fclose(piece);
    }
    const bool unchanged = stream_state(input, after) && same_file_state(before, after);
    fclose(input);
    // Checked before `result`, since a file that changed also explains a read or size error. The
    // size must also equal the planned one, from which the archive's entries were declared.
    if (!unchanged || before.size != file.size)
        return printable_name(file.path.c_str()) + ": changed while compressing";
    if (result == VORLIX_ERROR_INPUT_SIZE)
        return printable_name(file.path.c_str()) +
               ": reading gave other than its size; a file whose size is not its length (as under /proc and "
               "/sys) cannot be archived";
    if (result != VORLIX_OK) {
        vorlix_error detail;
        vorlix_writer_error(writer, &detail);
        if (result == VORLIX_ERROR_IO) return system_message(file.path, detail.system_errno);
        if (result == VORLIX_ERROR_TEMPORARY) return system_message(file.path + ": tmpfile", detail.system_errno);
        return printable_name(file.path.c_str()) + ": " + vorlix_result_text(result);
    }
    return "";
}

}  // namespace

bool code_part(const SetPlan& plan, FILE* out, PartCoding& coding) {
    const auto start = std::chrono::steady_clock::now();
    const SetPart& part = plan.parts[size_t(coding.index)];
    const std::vector<std::string> names = part_entry_names(plan, coding.index);
    // The entries point into the strings of `names`, which therefore stays unchanged until the
    // function ends.
    std::vector<vorlix_entry> entries;
    entries.push_back({names[0].c_str(), 0});
    for (int32_t i = 0; i < part.unit_count; ++i)
        entries.push_back({names[size_t(i) + 1].c_str(), uint64_t(plan.units[size_t(part.first_unit + i)].size)});

    std::pair<PartCoding*, int64_t> progress{&coding, 0};
    vorlix_options options;
    vorlix_options_init(&options);
    options.on_event = on_event;
    options.event_user = &progress;
    options.open_temporary = open_temporary;
    vorlix_writer* writer = nullptr;
    Output output{out};
    vorlix_result result = vorlix_writer_create(&writer, plan.level, entries.data(), entries.size(), write_output,
                                                &output, &options);
    // Supplies the zero bytes of the describing entry, declared first above, before any unit is
    // added.
    if (result == VORLIX_OK) result = vorlix_writer_add_buffer(writer, nullptr, 0);
    for (int32_t i = 0; i < part.unit_count && result == VORLIX_OK && coding.error.empty(); ++i) {
        const SetUnit& unit = plan.units[size_t(part.first_unit + i)];
        coding.error = code_unit(writer, plan.files[size_t(unit.file)], unit);
        // A failed write can come back from code_unit as an error of the input file; the message
        // is replaced so that the output is blamed.
        if (output.error != 0) coding.error = std::string("write error: ") + strerror(output.error);
        // Counts the unit as finished, so that the next unit's progress events add to the right
        // base.
        progress.second += unit.size;
        coding.done.store(progress.second, std::memory_order_relaxed);
    }
    if (result == VORLIX_OK && coding.error.empty()) result = vorlix_writer_finish(writer, &coding.archive_size);
    // Data still buffered in `out` may fail only when flushed, so success is decided after this.
    // `out` stays open for the caller.
    if (coding.error.empty() && result == VORLIX_OK && (fflush(out) != 0 || ferror(out)))
        coding.error = std::string("write error: ") + strerror(errno);
    if (output.error != 0) coding.error = std::string("write error: ") + strerror(output.error);
    // What remains here are errors of the writer itself, from creating it, adding the describing
    // entry or finishing.
    if (coding.error.empty() && result != VORLIX_OK) {
        vorlix_error detail;
        vorlix_writer_error(writer, &detail);
        coding.error = result == VORLIX_ERROR_IO && detail.system_errno
                           ? std::string("write error: ") + strerror(detail.system_errno)
                           : std::string(vorlix_result_text(result));
    }
    // Read while the writer still exists; it is freed on the next line.
    coding.memory_peak = writer ? vorlix_writer_memory_peak(writer) : 0;
    vorlix_writer_free(writer);
    coding.ok = coding.error.empty();
    coding.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Stored last: a thread that sees `finished` true may then read ok, error, seconds and the
    // other plain fields.
    coding.finished.store(true);
    return coding.ok;
}

#else

bool code_part(const SetPlan&, FILE*, PartCoding& coding) {
    coding.error = "archive sets are not available in this build";
    // Set on failure too, so that a thread waiting for this part does not wait for ever; `ok`
    // keeps its false.
    coding.finished.store(true);
    return false;
}

#endif

}  // namespace vorlix
