// SPDX-License-Identifier: LGPL-3.0-or-later
// Extraction and comparison of the stored files.
#include "driver/extraction.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "driver/printable_name.h"
#include "base/tracked_array.h"
#include "archive/entry_decoding.h"
#include "archive/stored_names.h"
#include "driver/extraction_output.h"
#include "driver/interrupt_cleanup.h"
#include "transform/coding_session.h"
#include "driver/progress.h"

namespace vorlix {

namespace {

// A data stream as the sink of decoded bytes.
int write_to_stream(void* user, const uint8_t* bytes, size_t n) {
    if (fwrite(bytes, 1, n, static_cast<FILE*>(user)) == n) return 0;
    return errno ? errno : EIO;
}

int decode_bytes(EntryDecoding& d, FILE* file, bool stop_at_write_error) {
    const DecodedBytesSink sink{write_to_stream, file};
    return decode_entry_bytes(d, file ? &sink : nullptr, stop_at_write_error);
}

// The first byte where the file differs from the decoded bytes, reported
// once; after it the file is no longer read.
struct Comparison {
    ByteReader file;
    bool differs = false;

    void report(int64_t at, int32_t on_disk, int32_t stored) {
        end_progress_field();
        printf("differ at %ld: file=%d archive=%d\n", long(at), on_disk, stored);
        differs = true;
    }

    // Compares the file's next bytes with the `good` decoded bytes at `bytes`
    // (the bytes from `at` on) and, where `end_of_file`, with the
    // end-of-file value after them (which the file's end matches).
    void compare(const uint8_t* bytes, int32_t good, bool end_of_file, int64_t at) {
        if (differs) return;
        int on_disk = EOF;
        const int32_t same = int32_t(file.match(bytes, size_t(good), on_disk));
        if (same < good) {
            report(at + same, on_disk, bytes[same]);
        } else if (end_of_file) {
            on_disk = file.next();
            if (on_disk != EOF) report(at + good, on_disk, -1);
        }
    }
};

// Compares the decoded bytes with the file; once they differ, the file is no
// longer read but every byte is still decoded. The line ends with the
// difference, so no progress number follows it.
ExtractOutcome compare_file(FILE* file, const char* path, EntryDecoding& d) {
    printf("Comparing %s %ld -> ", printable_name(path).c_str(), long(d.size));
    uint8_t file_buffer[hand_over_size];
    Comparison c{ByteReader(file, file_buffer, sizeof file_buffer)};
    int64_t taken = 0;
    if (d.size > 0) {
        uint8_t stored[checkpoint_distance];
        for (;;) {
            const int64_t checkpoint = d.next_checkpoint(taken);
            while (taken < checkpoint) {
                const int32_t n = int32_t(checkpoint - taken);
                const int32_t good = d.decode_run(stored, n);
                c.compare(stored, good, good < n, taken);
                taken += good < n ? good + 1 : n;
            }
            if (taken >= d.size) break;
            if (d.damage_seen(taken)) break;
            if (taken != 1 && !c.differs) show_progress(taken);
        }
        d.damage_seen(taken);
    }
    end_progress_field();
    bool identical = false;
    if (d.damage != ExtractOutcome::Done) {
        if (!c.differs) printf("not compared\n");
    } else if (!c.differs) {
        identical = c.file.at_end();
        print_closing_word(identical ? "identical" : "file is longer");
    }
    fclose(file);
    if (d.damage != ExtractOutcome::Done) return d.damage;
    return identical ? ExtractOutcome::Done : ExtractOutcome::NotDone;
}

// Writes the decoded bytes; after a write error (a full disk, a file size
// limit) the rest is decoded and dropped, and the file counts as not
// extracted. Such a file, one whose bytes a damaged archive spoilt, and one
// being written when the run ends (an interrupt, "Out of memory") is removed:
// it was created here and is incomplete or wrong, and left behind it would
// only be compared by the next extraction instead of written again.
ExtractOutcome write_file(OutputFile& output, const char* path, EntryDecoding& d) {
    printf("Extracting %s %ld -> ", printable_name(path).c_str(), long(d.size));
    FILE* const file = output.file;
    // The bytes come in pieces of up to 64 KiB: each goes out in one write,
    // without a copy into the stream's own buffer.
    setvbuf(file, nullptr, _IONBF, 0);
    int write_error = 0;
    try {
        write_error = decode_bytes(d, file, false);
    } catch (...) {
        fclose(file);
        remove_created_output(output, path);
        keep_on_interrupt();
        end_progress_field();
        printf("not extracted\n");
        throw;
    }
    end_progress_field();
    if (!write_error && ferror(file)) write_error = errno ? errno : EIO;
    note_written(output);
    if (fclose(file) != 0 && !write_error) write_error = errno;
    const bool complete = d.damage == ExtractOutcome::Done && !write_error;
    if (!complete) remove_created_output(output, path);
    keep_on_interrupt();
    if (complete) {
        print_closing_word("done");
        return ExtractOutcome::Done;
    }
    printf("not extracted\n");
    if (d.damage != ExtractOutcome::Done) return d.damage;
    errno = write_error;
    print_system_error(path);
    return ExtractOutcome::NotDone;
}

// Decodes and drops the bytes; `note` says why, after "not extracted".
ExtractOutcome skip_file(const char* path, EntryDecoding& d, const std::string& note) {
    printf("Skipping %s %ld -> ", printable_name(path).c_str(), long(d.size));
    decode_bytes(d, nullptr, false);
    end_progress_field();
    printf("not extracted%s\n", note.c_str());
    return d.damage != ExtractOutcome::Done ? d.damage : ExtractOutcome::NotDone;
}

}  // namespace

#ifndef _WIN32
bool make_directory(const char* path) { return mkdir(path, 0777) == 0; }
#endif

ExtractResult extract_or_compare(LastDirectory& last, const char* path, int32_t name_start, int64_t size,
                                 CodingSession& session, const CodedStream& stream) {
    EntryDecoding d{session, stream, size};
    if (const char* refusal = refusal_before_decoding(d)) {
        printf("Skipping %s %ld -> not extracted (%s)\n", printable_name(path).c_str(), long(size), refusal);
        return {d.damage, false, {}};
    }
    // A name the compressor never stores: a line feed, CR, 0x1A or another
    // control character came from a hand-made header.
    if (has_control_characters(path + name_start))
        return {skip_file(path, d, " (a control character in the name)"), false, {}};
    if (!stored_name_is_safe(path + name_start)) return {skip_file(path, d, ""), false, {}};
    OutputFile output = open_output_file(last, path, name_start);
    switch (output.state) {
        case OutputState::Existing:
            return {compare_file(output.file, path, d), false, {}};
        case OutputState::Created: {
            const ExtractOutcome outcome = write_file(output, path, d);
            return {outcome, outcome == ExtractOutcome::Done, output.identity};
        }
        case OutputState::Link: {
            TrackedString link(path);
            link[output.link_end] = 0;
            return {skip_file(path, d, " (" + printable_name(link.c_str()) + " is a symbolic link)"), false, {}};
        }
        case OutputState::NotRegular:
            return {skip_file(path, d, " (not a regular file)"), false, {}};
        case OutputState::Failed:
            break;
    }
    return {skip_file(path, d, ""), false, {}};
}

ExtractOutcome decode_entry(const char* name, int64_t size, CodingSession& session, const CodedStream& stream,
                            EntryUse use, FILE* data) {
    static const char* const verbs[] = {"Testing", "Writing", "Skipping"};
    static const char* const closing_words[] = {"ok", "done", "not selected"};
    const char* const verb = verbs[int32_t(use)];
    EntryDecoding d{session, stream, size};
    if (const char* refusal = refusal_before_decoding(d)) {
        printf("%s %s %ld -> not decoded (%s)\n", verb, printable_name(name).c_str(), long(size), refusal);
        return d.damage;
    }
    printf("%s %s %ld -> ", verb, printable_name(name).c_str(), long(size));
    const bool writes = use == EntryUse::Write;
    int write_error = decode_bytes(d, writes ? data : nullptr, true);
    // Each entry leaves nothing in the stream's buffer, so that a write error
    // is reported with the entry that met it.
    if (writes && !write_error && fflush(data) != 0) write_error = errno ? errno : EIO;
    end_progress_field();
    if (write_error) {
        printf("not complete\n");
        errno = write_error;
        print_system_error("standard output");
        fail("");
    }
    if (d.damage != ExtractOutcome::Done) {
        print_closing_word("damaged");
        return d.damage;
    }
    print_closing_word(closing_words[int32_t(use)]);
    return ExtractOutcome::Done;
}

}  // namespace vorlix
