// SPDX-License-Identifier: LGPL-3.0-or-later
// Extraction and comparison of the stored files.
#include "driver/extraction.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/run_end.h"
#include "driver/printable_name.h"
#include "driver/dynamic_array.h"
#include "driver/coding_options.h"
#include "driver/extraction_output.h"
#include "driver/interrupt_cleanup.h"
#include "driver/progress.h"

namespace vorlix {

namespace {

// The outcome a reader's error gives the file being decoded.
FileOutcome outcome_of(vorlix_result result) {
    switch (result) {
        case VORLIX_OK:
            return FileOutcome::Done;
        case VORLIX_ERROR_DAMAGED:
        case VORLIX_ERROR_TOO_LARGE:
            return FileOutcome::ArchiveDamaged;
        case VORLIX_ERROR_SIZES_MISMATCH:
            return FileOutcome::SizesMismatch;
        case VORLIX_ERROR_OUT_OF_MEMORY:
            end_run("Out of memory");
        default:
            printf("%s\n", vorlix_result_text(result));
            end_run("");
    }
}

// Why the reader refuses the next file before decoding it, or null.
const char* refusal(vorlix_result checked) {
    if (checked == VORLIX_ERROR_SIZES_MISMATCH) return "the stored sizes do not fit the coded stream";
    if (checked == VORLIX_ERROR_TOO_LARGE) return "more than the rest of the archive can hold";
    if (checked != VORLIX_OK) outcome_of(checked);
    return nullptr;
}

// The decoded bytes on their way to `write` (none: dropped), shown to the
// watch first.
struct Watched {
    vorlix_write_fn write;
    void* user;
    const EntryWatch* watch;
};

int write_watched(void* user, const void* bytes, size_t n) {
    const Watched& w = *static_cast<const Watched*>(user);
    if (w.watch && bytes) w.watch->see(w.watch->user, static_cast<const uint8_t*>(bytes), n);
    return w.write ? w.write(w.user, bytes, n) : 0;
}

// Decodes the next entry into `write` (null: dropped), `unchecked` as a
// comparison reads it, the watch seeing every byte: the reader's result, or
// VORLIX_ERROR_DAMAGED for an entry the watch judges wrong.
vorlix_result read_entry(vorlix_reader* reader, vorlix_write_fn write, void* user, const EntryWatch* watch,
                         bool unchecked = false) {
    vorlix_result result;
    if (!watch && !write) {
        result = vorlix_reader_skip(reader);
    } else {
        Watched w{write, user, watch};
        result = unchecked ? vorlix_reader_read_unchecked(reader, write_watched, &w)
                           : vorlix_reader_read_callback(reader, write_watched, &w);
    }
    if (result == VORLIX_OK && watch && !watch->judge(watch->user)) return VORLIX_ERROR_DAMAGED;
    return result;
}

// A data stream as the destination of decoded bytes: after a write error
// (a full disk, a file size limit) the rest is dropped, and the error kept.
struct StreamWrite {
    FILE* file;
    int error = 0;
};

int write_kept(void* user, const void* bytes, size_t n) {
    StreamWrite& w = *static_cast<StreamWrite*>(user);
    if (!w.error && fwrite(bytes, 1, n, w.file) != n) w.error = errno ? errno : EIO;
    return 0;
}

// The same, stopping the decoding at the first error.
int write_or_stop(void* user, const void* bytes, size_t n) {
    write_kept(user, bytes, n);
    return static_cast<StreamWrite*>(user)->error ? -1 : 0;
}

// A data stream that keeps back the last piece of an entry until its watch
// has judged it: no byte of the piece that ends a wrong entry goes out.
struct HeldWrite {
    StreamWrite out;
    std::string held;
};

int write_held(void* user, const void* bytes, size_t n) {
    HeldWrite& h = *static_cast<HeldWrite*>(user);
    if (!h.held.empty() && write_or_stop(&h.out, h.held.data(), h.held.size()) != 0) return -1;
    h.held.assign(static_cast<const char*>(bytes), n);
    return 0;
}

// The file being compared, read in pieces.
class ComparedFile {
public:
    explicit ComparedFile(FILE* file) : file_(file) {}

    // The next byte, or EOF.
    int next() { return fill() ? piece_[at_++] : EOF; }

    // Takes the file's bytes while they equal the n at `bytes`: returns how
    // many did; `differing` is the first that does not (EOF at the end).
    size_t match(const uint8_t* bytes, size_t n, int& differing) {
        for (size_t k = 0; k < n;) {
            if (!fill()) {
                differing = EOF;
                return k;
            }
            while (k < n && at_ < end_) {
                if (piece_[at_] != bytes[k]) {
                    differing = piece_[at_++];
                    return k;
                }
                ++at_;
                ++k;
            }
        }
        return n;
    }

    // True when no byte is left.
    bool at_end() { return !fill(); }

private:
    bool fill() {
        if (at_ < end_) return true;
        at_ = 0;
        end_ = fread(piece_, 1, sizeof piece_, file_);
        return end_ > 0;
    }

    FILE* file_;
    uint8_t piece_[65536];
    size_t at_ = 0;
    size_t end_ = 0;
};

// The first byte where the file differs from the decoded bytes, reported
// once; after it the file is no longer read.
struct Comparison {
    ComparedFile file;
    int64_t at = 0;  // the decoded bytes so far
    bool differs = false;

    void report(int64_t where, int32_t on_disk, int32_t stored) {
        end_progress_field();
        printf("differ at %ld: file=%d archive=%d\n", long(where), on_disk, stored);
        differs = true;
        // The line ends with the difference: no progress number follows it.
        mute_progress(true);
    }

    // Compares the file's next bytes with n decoded ones; null bytes stand
    // for a decoded end-of-file value, which the file's end matches.
    void compare(const uint8_t* bytes, size_t n) {
        if (!differs) {
            int on_disk = EOF;
            if (!bytes) {
                on_disk = file.next();
                if (on_disk != EOF) report(at, on_disk, -1);
            } else {
                const size_t same = file.match(bytes, n, on_disk);
                if (same < n) report(at + int64_t(same), on_disk, bytes[same]);
            }
        }
        at += bytes ? int64_t(n) : 1;
    }
};

int compare_run(void* user, const void* bytes, size_t n) {
    static_cast<Comparison*>(user)->compare(static_cast<const uint8_t*>(bytes), n);
    return 0;
}

// Compares the decoded bytes with the file; once they differ, the file is no
// longer read but every byte is still decoded.
FileOutcome compare_file(FILE* file, const char* path, int64_t size, vorlix_reader* reader,
                         const EntryWatch* watch) {
    printf("Comparing %s %ld -> ", printable_name(path).c_str(), long(size));
    Comparison c{ComparedFile(file)};
    const vorlix_result result = read_entry(reader, compare_run, &c, watch, true);
    mute_progress(false);
    end_progress_field();
    const FileOutcome damage = outcome_of(result);
    bool identical = false;
    if (damage != FileOutcome::Done) {
        if (!c.differs) printf("not compared\n");
    } else if (!c.differs) {
        identical = c.file.at_end();
        print_closing_word(identical ? "identical" : "file is longer");
    }
    fclose(file);
    if (damage != FileOutcome::Done) return damage;
    return identical ? FileOutcome::Done : FileOutcome::NotDone;
}

// Writes the decoded bytes; after a write error the rest is decoded and
// dropped, and the file counts as not extracted. Such a file, one whose
// bytes a damaged archive spoilt, and one being written when the run ends
// (an interrupt, "Out of memory") is removed: it was created here and is
// incomplete or wrong, and left behind it would only be compared by the next
// extraction instead of written again.
FileOutcome write_file(OutputFile& output, const char* path, int64_t size, vorlix_reader* reader,
                       const EntryWatch* watch) {
    printf("Extracting %s %ld -> ", printable_name(path).c_str(), long(size));
    FILE* const file = output.file;
    // The bytes come in pieces of up to 64 KiB: each goes out in one write,
    // without a copy into the stream's own buffer.
    setvbuf(file, nullptr, _IONBF, 0);
    StreamWrite w{file};
    const vorlix_result result = read_entry(reader, write_kept, &w, watch);
    if (result != VORLIX_OK && result != VORLIX_ERROR_DAMAGED) {
        fclose(file);
        remove_created_output(output, path);
        keep_on_interrupt();
        end_progress_field();
        printf("not extracted\n");
        outcome_of(result);
    }
    end_progress_field();
    int write_error = w.error;
    if (!write_error && ferror(file)) write_error = errno ? errno : EIO;
    note_written(output);
    if (fclose(file) != 0 && !write_error) write_error = errno;
    const bool complete = result == VORLIX_OK && !write_error;
    if (!complete) remove_created_output(output, path);
    keep_on_interrupt();
    if (complete) {
        print_closing_word("done");
        return FileOutcome::Done;
    }
    printf("not extracted\n");
    if (result != VORLIX_OK) return FileOutcome::ArchiveDamaged;
    errno = write_error;
    print_system_error(path);
    return FileOutcome::NotDone;
}

// Decodes and drops the bytes; `note` says why, after "not extracted".
FileOutcome skip_file(const char* path, int64_t size, vorlix_reader* reader, const std::string& note,
                      const EntryWatch* watch) {
    printf("Skipping %s %ld -> ", printable_name(path).c_str(), long(size));
    const vorlix_result result = read_entry(reader, nullptr, nullptr, watch);
    end_progress_field();
    printf("not extracted%s\n", note.c_str());
    return result != VORLIX_OK ? outcome_of(result) : FileOutcome::NotDone;
}

}  // namespace

#ifndef _WIN32
bool make_directory(const char* path) { return mkdir(path, 0777) == 0; }
#endif

ExtractResult extract_or_compare(LastDirectory& last, const char* path, int32_t name_start, int64_t size,
                                 vorlix_reader* reader, const EntryWatch* watch) {
    const vorlix_result checked = vorlix_reader_check(reader);
    if (const char* why = refusal(checked)) {
        printf("Skipping %s %ld -> not extracted (%s)\n", printable_name(path).c_str(), long(size), why);
        return {outcome_of(checked), false, {}};
    }
    // A name the compressor never stores: a line feed, CR, 0x1A or another
    // control character came from a hand-made header.
    const int name_problem = vorlix_name_check(path + name_start);
    if (name_problem == VORLIX_NAME_CONTROL)
        return {skip_file(path, size, reader, " (a control character in the name)", watch), false, {}};
    if (name_problem == VORLIX_NAME_UNSAFE) return {skip_file(path, size, reader, "", watch), false, {}};
    OutputFile output = open_output_file(last, path, name_start);
    switch (output.state) {
        case OutputState::Existing:
            return {compare_file(output.file, path, size, reader, watch), false, {}};
        case OutputState::Created: {
            const FileOutcome outcome = write_file(output, path, size, reader, watch);
            return {outcome, outcome == FileOutcome::Done, output.identity};
        }
        case OutputState::Link: {
            String link(path);
            link[output.link_end] = 0;
            return {skip_file(path, size, reader, " (" + printable_name(link.c_str()) + " is a symbolic link)",
                              watch),
                    false, {}};
        }
        case OutputState::NotRegular:
            return {skip_file(path, size, reader, " (not a regular file)", watch), false, {}};
        case OutputState::Failed:
            break;
    }
    return {skip_file(path, size, reader, "", watch), false, {}};
}

FileOutcome decode_entry(const char* name, int64_t size, vorlix_reader* reader, EntryUse use, FILE* data,
                         const EntryWatch* watch) {
    static const char* const verbs[] = {"Testing", "Writing", "Skipping"};
    static const char* const closing_words[] = {"ok", "done", "not selected"};
    const char* const verb = verbs[int32_t(use)];
    const vorlix_result checked = vorlix_reader_check(reader);
    if (const char* why = refusal(checked)) {
        printf("%s %s %ld -> not decoded (%s)\n", verb, printable_name(name).c_str(), long(size), why);
        return outcome_of(checked);
    }
    printf("%s %s %ld -> ", verb, printable_name(name).c_str(), long(size));
    const bool writes = use == EntryUse::Write;
    HeldWrite h{{data}, {}};
    const vorlix_write_fn write = !writes ? nullptr : watch ? write_held : write_or_stop;
    const vorlix_result result = read_entry(reader, write, watch ? static_cast<void*>(&h) : &h.out, watch);
    if (result == VORLIX_OK && !h.held.empty()) write_or_stop(&h.out, h.held.data(), h.held.size());
    int write_error = h.out.error;
    // Each entry leaves nothing in the stream's buffer, so that a write error
    // is reported with the entry that met it.
    if (writes && !write_error && result == VORLIX_OK && fflush(data) != 0) write_error = errno ? errno : EIO;
    end_progress_field();
    if (write_error) {
        printf("not complete\n");
        errno = write_error;
        print_system_error("standard output");
        end_run("");
    }
    if (result != VORLIX_OK) {
        const FileOutcome outcome = outcome_of(result);
        print_closing_word("damaged");
        return outcome;
    }
    print_closing_word(closing_words[int32_t(use)]);
    return FileOutcome::Done;
}

}  // namespace vorlix
