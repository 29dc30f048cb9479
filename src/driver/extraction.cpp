// Extraction and comparison of the stored files, with creation of missing
// directories.
#include "driver/extraction.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/archive_end.h"
#include "driver/tracked_array.h"
#include "transform/segment_stream.h"

// The byte loops test for a multiple of 4096 before calling show_progress
// (it prints nothing otherwise), and use the unlocked stream calls: there is
// one thread. At the same points, and after the last byte, they check that the
// decoder has not read past the end of a complete archive; once it has, the
// file cannot be right and the loop stops (so a damaged size cannot make the
// run go on for long).
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Compares the decoded bytes with the file; once they differ, the file is no
// longer read but every byte is still decoded.
ExtractOutcome compare_file(FILE* file, const char* path, int64_t size, ArithmeticCoder& coder) {
    printf("Comparing %s %ld -> ", path, long(size));
    bool differs = false;
    bool damaged = false;
    if (size > 0) {
        int32_t c = getc(file);
        for (int64_t i = 0;;) {
            const int32_t a = SegmentDecoder::next_byte(coder);
            if (c != a && !differs) {
                printf("differ at %ld: file=%d archive=%d\n", long(i), c, a);
                differs = true;
            }
            if (++i >= size) break;
            if ((i & 4095) == 0) {
                if ((damaged = read_past_archive_end(coder))) break;
                show_progress(i);
            }
            c = differs ? EOF : getc_unlocked(file);
        }
        damaged = damaged || read_past_archive_end(coder);
    }
    bool identical = false;
    if (damaged) {
        if (!differs) printf("not compared\n");
    } else if (!differs) {
        identical = getc(file) == EOF;
        printf(identical ? "identical   \n" : "file is longer\n");
    }
    fclose(file);
    if (damaged) return ExtractOutcome::ArchiveDamaged;
    return identical ? ExtractOutcome::Done : ExtractOutcome::NotDone;
}

// Cuts a copy of the path at every separator and creates each prefix.
void create_directories(const char* path) {
    TrackedString prefix(path);
    for (int32_t i = 0; i < prefix.length(); ++i) {
        if (!is_separator(prefix[i])) continue;
        const char separator = prefix[i];
        prefix[i] = 0;
        if (make_directory(prefix.c_str())) printf("Created directory %s\n", prefix.c_str());
        prefix[i] = separator;
    }
}

// Writes the decoded bytes; after a write error the rest is decoded and
// dropped, and the file counts as not extracted. A file cut short by a damaged
// archive is removed: it was created here and its end is wrong.
ExtractOutcome write_file(FILE* file, const char* path, int64_t size, ArithmeticCoder& coder) {
    printf("Extracting %s %ld -> ", path, long(size));
    int write_error = 0;
    bool damaged = false;
    for (int64_t i = 1; i <= size; ++i) {
        const int32_t c = SegmentDecoder::next_byte(coder);
        if (!write_error && putc_unlocked(c, file) == EOF) write_error = errno;
        if ((i & 4095) == 0) {
            if ((damaged = read_past_archive_end(coder))) break;
            if (i != size) show_progress(i);
        }
    }
    damaged = damaged || read_past_archive_end(coder);
    if (!write_error && ferror(file)) write_error = errno ? errno : EIO;
    if (fclose(file) != 0 && !write_error) write_error = errno;
    if (damaged) {
        remove(path);
        printf("not extracted\n");
        return ExtractOutcome::ArchiveDamaged;
    }
    if (!write_error) {
        printf("done        \n");
        return ExtractOutcome::Done;
    }
    printf("not extracted\n");
    fflush(stdout);
    errno = write_error;
    perror(path);
    return ExtractOutcome::NotDone;
}

ExtractOutcome skip_file(const char* path, int64_t size, ArithmeticCoder& coder) {
    printf("Skipping %s %ld -> ", path, long(size));
    bool damaged = false;
    for (int64_t i = 1; i <= size; ++i) {
        SegmentDecoder::next_byte(coder);
        if ((i & 4095) == 0) {
            if ((damaged = read_past_archive_end(coder))) break;
            if (i != size) show_progress(i);
        }
    }
    printf("not extracted\n");
    return damaged || read_past_archive_end(coder) ? ExtractOutcome::ArchiveDamaged : ExtractOutcome::NotDone;
}

}  // namespace

#ifndef _WIN32
bool make_directory(const char* path) { return mkdir(path, 0777) == 0; }
#endif

bool stored_name_is_safe(const char* name) {
    if (is_separator(name[0])) return false;
    if (name[0] != 0 && name[1] == ':') return false;
    // Every component, including the first and the last.
    for (const char* part = name;;) {
        const char* end = part;
        while (*end && !is_separator(*end)) ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        if (!*end) return true;
        part = end + 1;
    }
}

ExtractOutcome extract_or_compare(const char* path, int32_t name_start, int64_t size, ArithmeticCoder& coder) {
    if (stored_name_is_safe(path + name_start)) {
        if (FILE* existing = fopen(path, "rb")) return compare_file(existing, path, size, coder);
        // A file that exists but cannot be read is left alone, not replaced.
        if (errno != ENOENT) {
            perror(path);
            return skip_file(path, size, coder);
        }
        FILE* file = fopen(path, "wb");
        if (!file) {
            create_directories(path);
            file = fopen(path, "wb");
        }
        if (file) return write_file(file, path, size, coder);
        perror(path);
    }
    return skip_file(path, size, coder);
}
