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
FileOutcome compare_file(FILE* file, const char* path, int64_t size, vorlix_reader* reader) {
    printf("Comparing %s %ld -> ", printable_name(path).c_str(), long(size));
    Comparison c{ComparedFile(file)};
    const vorlix_result result = vorlix_reader_read_unchecked(reader, compare_run, &c);
    mute_progress(false);
    end_progress_field();
    const FileOutcome damage = outcome_of(result);
    bool identical = false;
    if (damage != FileOutcome::Done) {
        if (!c.differs) printf("not compared\n");
    } else if (!c.differs) {
        identical = c.file.at_end();
        printf(identical ? "identical   \n" : "file is longer\n");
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
FileOutcome write_file(OutputFile& output, const char* path, int64_t size, vorlix_reader* reader) {
    printf("Extracting %s %ld -> ", printable_name(path).c_str(), long(size));
    FILE* const file = output.file;
    // The bytes come in pieces of up to 64 KiB: each goes out in one write,
    // without a copy into the stream's own buffer.
    setvbuf(file, nullptr, _IONBF, 0);
    StreamWrite w{file};
    const vorlix_result result = vorlix_reader_read_callback(reader, write_kept, &w);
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
        printf("done        \n");
        return FileOutcome::Done;
    }
    printf("not extracted\n");
    if (result != VORLIX_OK) return FileOutcome::ArchiveDamaged;
    errno = write_error;
    print_system_error(path);
    return FileOutcome::NotDone;
}

// Decodes and drops the bytes; `note` says why, after "not extracted".
FileOutcome skip_file(const char* path, int64_t size, vorlix_reader* reader, const std::string& note) {
    printf("Skipping %s %ld -> ", printable_name(path).c_str(), long(size));
    const vorlix_result result = vorlix_reader_skip(reader);
    end_progress_field();
    printf("not extracted%s\n", note.c_str());
    return result != VORLIX_OK ? outcome_of(result) : FileOutcome::NotDone;
}

}  // namespace

#ifndef _WIN32
bool make_directory(const char* path) { return mkdir(path, 0777) == 0; }
#endif

ExtractResult extract_or_compare(LastDirectory& last, const char* path, int32_t name_start, int64_t size,
                                 vorlix_reader* reader) {
    const vorlix_result checked = vorlix_reader_check(reader);
    if (const char* why = refusal(checked)) {
        printf("Skipping %s %ld -> not extracted (%s)\n", printable_name(path).c_str(), long(size), why);
        return {outcome_of(checked), false, {}};
    }
    // A name the compressor never stores: a line feed, CR, 0x1A or another
    // control character came from a hand-made header.
    const int name_problem = vorlix_name_check(path + name_start);
    if (name_problem == VORLIX_NAME_CONTROL)
        return {skip_file(path, size, reader, " (a control character in the name)"), false, {}};
    if (name_problem == VORLIX_NAME_UNSAFE) return {skip_file(path, size, reader, ""), false, {}};
    OutputFile output = open_output_file(last, path, name_start);
    switch (output.state) {
        case OutputState::Existing:
            return {compare_file(output.file, path, size, reader), false, {}};
        case OutputState::Created: {
            const FileOutcome outcome = write_file(output, path, size, reader);
            return {outcome, outcome == FileOutcome::Done, output.identity};
        }
        case OutputState::Link: {
            String link(path);
            link[output.link_end] = 0;
            return {skip_file(path, size, reader, " (" + printable_name(link.c_str()) + " is a symbolic link)"),
                    false, {}};
        }
        case OutputState::NotRegular:
            return {skip_file(path, size, reader, " (not a regular file)"), false, {}};
        case OutputState::Failed:
            break;
    }
    return {skip_file(path, size, reader, ""), false, {}};
}

FileOutcome decode_entry(const char* name, int64_t size, vorlix_reader* reader, EntryUse use, FILE* data) {
    static const char* const verbs[] = {"Testing", "Writing", "Skipping"};
    static const char* const closing_words[] = {"ok          ", "done        ", "not selected"};
    const char* const verb = verbs[int32_t(use)];
    const vorlix_result checked = vorlix_reader_check(reader);
    if (const char* why = refusal(checked)) {
        printf("%s %s %ld -> not decoded (%s)\n", verb, printable_name(name).c_str(), long(size), why);
        return outcome_of(checked);
    }
    printf("%s %s %ld -> ", verb, printable_name(name).c_str(), long(size));
    const bool writes = use == EntryUse::Write;
    StreamWrite w{data};
    const vorlix_result result =
        writes ? vorlix_reader_read_callback(reader, write_or_stop, &w) : vorlix_reader_skip(reader);
    int write_error = w.error;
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
        printf("damaged     \n");
        return outcome;
    }
    printf("%s\n", closing_words[int32_t(use)]);
    return FileOutcome::Done;
}

}  // namespace vorlix
