// Extraction and comparison of the stored files, with creation of missing
// directories.
#include "driver/extraction.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/tracked_array.h"
#include "driver/archive_end.h"
#include "transform/coding_session.h"

// The byte loops test for a multiple of 4096 before calling show_progress
// (it prints nothing otherwise), and use the unlocked stream calls: there is
// one thread. After the first byte, at the same multiples and after the last
// byte they look for signs of a damaged archive; once one shows, the file
// cannot be right and the loop stops (so a damaged size cannot make the run
// go on for long).
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The next byte of a file. A stored byte is never end-of-file, so one that
// decodes as end-of-file (a cut stream, an empty segment) marks the damage.
int32_t next_byte(CodingSession& session, ExtractOutcome& damage) {
    const int32_t c = session.next_file_byte();
    if (c < 0 && damage == ExtractOutcome::Done) damage = ExtractOutcome::ArchiveDamaged;
    return c;
}

// The first byte of a file. Every file's data begins with a segment header
// (5 bytes, and 8 more for x86 code), so decoding its first byte takes at
// least 6 bytes of the segment stream; fewer means that the sizes in the
// archive header do not fit its coded stream.
int32_t first_byte(CodingSession& session, ExtractOutcome& damage) {
    const uint32_t before = segment_stream_position(session.coder);
    const int32_t c = next_byte(session, damage);
    if (segment_stream_position(session.coder) - before < 6) damage = ExtractOutcome::SizesMismatch;
    return c;
}

// Whether damage has shown so far; reading past the end wins over a
// mismatch, since a cut archive also misplaces the files it cuts.
bool damage_seen(const CodingSession& session, ExtractOutcome& damage) {
    if (read_past_archive_end(session.coder)) damage = ExtractOutcome::ArchiveDamaged;
    return damage != ExtractOutcome::Done;
}

// Compares the decoded bytes with the file; once they differ, the file is no
// longer read but every byte is still decoded.
ExtractOutcome compare_file(FILE* file, const char* path, int64_t size, CodingSession& session) {
    printf("Comparing %s %ld -> ", path, long(size));
    bool differs = false;
    ExtractOutcome damage = ExtractOutcome::Done;
    if (size > 0) {
        int32_t c = getc(file);
        for (int64_t i = 0;;) {
            const int32_t a = i == 0 ? first_byte(session, damage) : next_byte(session, damage);
            if (c != a && !differs) {
                printf("differ at %ld: file=%d archive=%d\n", long(i), c, a);
                differs = true;
            }
            if (++i >= size) break;
            if ((i & 4095) == 0 || i == 1) {
                if (damage_seen(session, damage)) break;
                if (i != 1) show_progress(i);
            }
            c = differs ? EOF : getc_unlocked(file);
        }
        damage_seen(session, damage);
    }
    bool identical = false;
    if (damage != ExtractOutcome::Done) {
        if (!differs) printf("not compared\n");
    } else if (!differs) {
        identical = getc(file) == EOF;
        printf(identical ? "identical   \n" : "file is longer\n");
    }
    fclose(file);
    if (damage != ExtractOutcome::Done) return damage;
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

// Writes the decoded bytes; after a write error (a full disk, a file size
// limit) the rest is decoded and dropped, and the file counts as not
// extracted. Such a file, or one whose bytes a damaged archive spoilt, is
// removed: it was created here and is incomplete or wrong, and left behind it
// would only be compared by the next extraction instead of written again.
ExtractOutcome write_file(FILE* file, const char* path, int64_t size, CodingSession& session) {
    printf("Extracting %s %ld -> ", path, long(size));
    int write_error = 0;
    ExtractOutcome damage = ExtractOutcome::Done;
    for (int64_t i = 1; i <= size; ++i) {
        const int32_t c = i == 1 ? first_byte(session, damage) : next_byte(session, damage);
        if (!write_error && putc_unlocked(c, file) == EOF) write_error = errno;
        if ((i & 4095) == 0 || i == 1) {
            if (damage_seen(session, damage)) break;
            if (i != size && i != 1) show_progress(i);
        }
    }
    damage_seen(session, damage);
    if (!write_error && ferror(file)) write_error = errno ? errno : EIO;
    if (fclose(file) != 0 && !write_error) write_error = errno;
    if (damage != ExtractOutcome::Done) {
        remove(path);
        printf("not extracted\n");
        return damage;
    }
    if (!write_error) {
        printf("done        \n");
        return ExtractOutcome::Done;
    }
    remove(path);
    printf("not extracted\n");
    fflush(stdout);
    errno = write_error;
    perror(path);
    return ExtractOutcome::NotDone;
}

ExtractOutcome skip_file(const char* path, int64_t size, CodingSession& session) {
    printf("Skipping %s %ld -> ", path, long(size));
    ExtractOutcome damage = ExtractOutcome::Done;
    for (int64_t i = 1; i <= size; ++i) {
        if (i == 1)
            first_byte(session, damage);
        else
            next_byte(session, damage);
        if ((i & 4095) == 0 || i == 1) {
            if (damage_seen(session, damage)) break;
            if (i != size && i != 1) show_progress(i);
        }
    }
    damage_seen(session, damage);
    printf("not extracted\n");
    return damage != ExtractOutcome::Done ? damage : ExtractOutcome::NotDone;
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

ExtractOutcome extract_or_compare(const char* path, int32_t name_start, int64_t size, CodingSession& session) {
    if (stored_name_is_safe(path + name_start)) {
        if (FILE* existing = fopen(path, "rb")) return compare_file(existing, path, size, session);
        // A file that exists but cannot be read is left alone, not replaced.
        if (errno != ENOENT) {
            perror(path);
            return skip_file(path, size, session);
        }
        FILE* file = fopen(path, "wb");
        if (!file) {
            create_directories(path);
            file = fopen(path, "wb");
        }
        if (file) return write_file(file, path, size, session);
        perror(path);
    }
    return skip_file(path, size, session);
}
