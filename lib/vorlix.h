/* SPDX-License-Identifier: LGPL-3.0-or-later */
/* vorlix: archives of files coded by context mixing.
 *
 * The public interface of libvorlix, usable from C99 and C++. An archive is a
 * text header (the level and one line per entry: its size and stored name)
 * followed by one coded stream holding every entry's bytes in header order.
 * A writer is made with the whole entry list, since the header comes first,
 * and then takes each entry's bytes in order; a reader gives the level and
 * the entries from the header alone and then decodes the entries in order.
 *
 * Each writer and reader owns everything of its coding: its tables, its
 * memory count, the kernel form it runs and its events. Two of them share
 * nothing but constant tables, so they may run at the same time on different
 * threads; one object must not be used by two threads at once.
 *
 * Every call returns a vorlix_result (VORLIX_OK is 0); nothing is thrown,
 * printed or read from a terminal, no signal handler is installed and no
 * file is opened that the caller did not give. An object's first error
 * stays: every later call of it returns that error (its _error call says
 * where it happened), except VORLIX_ERROR_BUFFER_TOO_SMALL from
 * vorlix_reader_read_buffer, after which the reader can be asked again.
 * A _create call sets *writer or *reader whenever the object could be made,
 * also when it then returns an error: free it with the _free call (which
 * does nothing for null).
 *
 * Memory: a coding holds the tables of its level (about 40 MB at level 1,
 * 300 MB at level 5, 2.1 GB at level 8), and each entry's block of
 * 4 MiB << level (at most 2 GiB) with its segment stream while the block is
 * checked, unless the entry comes from a FILE* and a temporary stream
 * callback is given in the options.
 */
#ifndef VORLIX_H
#define VORLIX_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#if defined(_WIN32)
#define VORLIX_API
#elif defined(__GNUC__)
#define VORLIX_API __attribute__((visibility("default")))
#else
#define VORLIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define VORLIX_VERSION_MAJOR 0
#define VORLIX_VERSION_MINOR 1
#define VORLIX_VERSION_PATCH 0
/* MAJOR * 10000 + MINOR * 100 + PATCH */
#define VORLIX_VERSION_NUMBER (VORLIX_VERSION_MAJOR * 10000 + VORLIX_VERSION_MINOR * 100 + VORLIX_VERSION_PATCH)
#define VORLIX_VERSION_STRING "0.1.0"

/* The version of the library linked, as VORLIX_VERSION_STRING. */
VORLIX_API const char* vorlix_version(void);

typedef enum vorlix_result {
    VORLIX_OK = 0,
    VORLIX_ERROR_NOT_ARCHIVE,         /* the first line is not an archive's */
    VORLIX_ERROR_HEADER_CORRUPTED,    /* detail.offset: where in the header */
    VORLIX_ERROR_HEADER_TRUNCATED,    /* the archive ends inside its header */
    VORLIX_ERROR_DAMAGED,             /* truncated or damaged; detail.entry: the first entry that may be affected */
    VORLIX_ERROR_SIZES_MISMATCH,      /* the stored sizes do not fit the coded stream at detail.entry */
    VORLIX_ERROR_TOO_LARGE,           /* an entry claims more than the rest of the archive can hold; detail.entry as for DAMAGED */
    VORLIX_ERROR_OUT_OF_MEMORY,
    VORLIX_ERROR_IO,                  /* a read or write failed; detail.system_errno says why */
    VORLIX_ERROR_KERNEL_FORM,         /* the kernel form the build forces is one this processor lacks */
    VORLIX_ERROR_INVALID_ARGUMENT,    /* a null pointer, a level outside 0-9, a name that cannot be stored */
    VORLIX_ERROR_WRONG_ORDER,         /* no entry is left, or entries are left at the end */
    VORLIX_ERROR_INPUT_SIZE,          /* an entry's source held other than its size (detail.entry) */
    VORLIX_ERROR_BUFFER_TOO_SMALL,    /* an output buffer cannot hold what it must */
    VORLIX_ERROR_WRITE_CALLBACK,      /* a write callback refused the bytes (detail.entry) */
    VORLIX_ERROR_TEMPORARY,           /* a temporary stream could not be opened or written; detail.system_errno */
    VORLIX_ERROR_UNSUPPORTED          /* buffers and callbacks as streams: not in the Windows builds */
} vorlix_result;

/* A short English text for the result, e.g. "archive truncated or damaged". */
VORLIX_API const char* vorlix_result_text(vorlix_result result);

/* What went wrong, with the place it went wrong. */
typedef struct vorlix_error {
    vorlix_result result;
    int64_t offset;     /* VORLIX_ERROR_HEADER_CORRUPTED: the header offset; else -1 */
    int64_t entry;      /* the entry affected, from 0; -1 where none */
    int system_errno;   /* VORLIX_ERROR_IO: errno; else 0 */
} vorlix_error;

/* Events a coding reports while it runs, from inside the call that codes. */
typedef enum vorlix_event_kind {
    VORLIX_EVENT_NOTE = 0,              /* text: an image or JPEG note, as "JPEG 640x400 " */
    VORLIX_EVENT_TRANSFORM_FALLBACK,    /* a block failed its check and is stored plain: at, input, decoded */
    VORLIX_EVENT_PROGRESS               /* at: bytes of the current entry done (multiples of 4096) */
} vorlix_event_kind;

typedef struct vorlix_event {
    vorlix_event_kind kind;
    int64_t entry;       /* the entry being coded, from 0 */
    const char* text;    /* NOTE only; valid during the callback */
    int64_t at;          /* TRANSFORM_FALLBACK: the entry's byte where the check failed; PROGRESS: bytes done */
    int32_t input;       /* TRANSFORM_FALLBACK: the entry's byte there, or -1 at its end */
    int32_t decoded;     /* TRANSFORM_FALLBACK: the decoded byte there, or -1 */
} vorlix_event;

typedef void (*vorlix_event_fn)(void* user, const vorlix_event* event);

/* Reads up to n bytes into data: returns how many (0 at the end), or -1 on
 * an error (with errno set). */
typedef long (*vorlix_read_fn)(void* user, void* data, size_t n);
/* Writes the n bytes at data: returns 0, or -1 on an error (with errno set). */
typedef int (*vorlix_write_fn)(void* user, const void* data, size_t n);
/* A new temporary stream, opened "wb+", that the coding closes; or null. */
typedef FILE* (*vorlix_temporary_fn)(void* user);

typedef struct vorlix_options {
    vorlix_event_fn on_event;   /* null: events are dropped */
    void* event_user;
    /* The memory of the coding's tables: allocate returns at least n bytes
     * or null; release frees them. Both null: malloc and free. */
    void* (*allocate)(void* user, size_t n);
    void (*release)(void* user, void* block);
    void* allocator_user;
    /* Temporary streams in which an entry read from a FILE* waits for its
     * check at levels 1 to 9 (instead of memory). Null: memory. */
    vorlix_temporary_fn open_temporary;
    void* temporary_user;
    /* For tests: processor features the kernels must not use, from
     * VORLIX_FEATURE_*, so that one build runs every kernel form. */
    uint32_t disabled_features;
} vorlix_options;

#define VORLIX_FEATURE_SSE2 1u
#define VORLIX_FEATURE_AVX2 2u
#define VORLIX_FEATURE_AVX512 4u

/* Sets every field to its default (all null and zero). */
VORLIX_API void vorlix_options_init(vorlix_options* options);

/* The kernel form a coding made with `disabled_features` runs ("avx512",
 * "avx2", "sse2" or "scalar"), or null where the build forces a form (see
 * vorlix_forced_kernel_form) that this processor, with those features
 * masked, lacks: such a coding fails with VORLIX_ERROR_KERNEL_FORM. */
VORLIX_API const char* vorlix_kernel_form(uint32_t disabled_features);
/* The form the build was made to force, or null where it chooses. */
VORLIX_API const char* vorlix_forced_kernel_form(void);
/* The VORLIX_FEATURE_* bits of a comma list of names ("avx512,avx2",
 * "sse2"; empty: none) in *features: returns 1, or 0 for an unknown name. */
VORLIX_API int vorlix_features_from_names(const char* names, uint32_t* features);

/* The bounds of a header that every reader accepts: a line of at most
 * VORLIX_MAX_HEADER_LINE bytes (its CR LF included), the header at most
 * VORLIX_MAX_HEADER_LENGTH bytes. */
#define VORLIX_MAX_HEADER_LINE 65536
#define VORLIX_MAX_HEADER_LENGTH 1073741824

/* One entry of the header: its stored name (relative, '/'-separated, no
 * control characters, no "..") and its size in bytes. */
typedef struct vorlix_entry {
    const char* name;
    uint64_t size;
} vorlix_entry;

/* What keeps a name from being stored, as the writer checks it and as an
 * extractor should check the names a reader gives (a hand-made header may
 * hold any): VORLIX_NAME_CONTROL for a byte below 0x20 or 0x7F,
 * VORLIX_NAME_UNSAFE for a name that could lead outside the directory it is
 * extracted to (a leading '/' or '\\', a drive prefix "X:", a ".."
 * component); else VORLIX_NAME_OK. */
#define VORLIX_NAME_OK 0
#define VORLIX_NAME_CONTROL 1
#define VORLIX_NAME_UNSAFE 2
VORLIX_API int vorlix_name_check(const char* name);

/* ---- Writing ---------------------------------------------------------- */

typedef struct vorlix_writer vorlix_writer;

/* A writer of an archive at `level` (0-9) of the `count` entries, whose
 * names and sizes are copied; the archive's bytes go to `write`. The header
 * is written at once. `options` may be null. */
VORLIX_API vorlix_result vorlix_writer_create(vorlix_writer** writer, int level, const vorlix_entry* entries,
                                              size_t count, vorlix_write_fn write, void* write_user,
                                              const vorlix_options* options);
/* The same, the archive written to `file` from its position. */
VORLIX_API vorlix_result vorlix_writer_create_file(vorlix_writer** writer, int level, const vorlix_entry* entries,
                                                   size_t count, FILE* file, const vorlix_options* options);
/* The same, the archive written to the `capacity` bytes at `buffer`;
 * VORLIX_ERROR_BUFFER_TOO_SMALL once it does not fit. */
VORLIX_API vorlix_result vorlix_writer_create_buffer(vorlix_writer** writer, int level, const vorlix_entry* entries,
                                                     size_t count, void* buffer, size_t capacity,
                                                     const vorlix_options* options);

/* The next entry's bytes: exactly its size, from memory, from `file` (its
 * position on; at levels 1 to 9 it is read again for the check, so it must
 * be seekable) or from `read`. A source that holds fewer or more bytes than
 * the entry's size gives VORLIX_ERROR_INPUT_SIZE (the archive is then
 * incomplete). */
VORLIX_API vorlix_result vorlix_writer_add_buffer(vorlix_writer* writer, const void* data, size_t size);
VORLIX_API vorlix_result vorlix_writer_add_file(vorlix_writer* writer, FILE* file);
VORLIX_API vorlix_result vorlix_writer_add_callback(vorlix_writer* writer, vorlix_read_fn read, void* read_user);

/* The bytes the last add took from its source (its size, fewer where the
 * source ended early, one more where it held more), also after
 * VORLIX_ERROR_INPUT_SIZE; and the archive's length so far, header
 * included, every entry added being complete in it. */
VORLIX_API uint64_t vorlix_writer_entry_input(const vorlix_writer* writer);
VORLIX_API uint64_t vorlix_writer_archive_size(const vorlix_writer* writer);

/* After the last entry: ends the coded stream. `archive_size`, when not
 * null, receives the archive's length in bytes. */
VORLIX_API vorlix_result vorlix_writer_finish(vorlix_writer* writer, uint64_t* archive_size);

/* The first error, and where (all -1 and 0 when there was none). */
VORLIX_API vorlix_result vorlix_writer_error(const vorlix_writer* writer, vorlix_error* detail);
/* The most bytes of memory the writer's coding held at once. */
VORLIX_API uint64_t vorlix_writer_memory_peak(const vorlix_writer* writer);
VORLIX_API void vorlix_writer_free(vorlix_writer* writer);

/* ---- Reading ---------------------------------------------------------- */

typedef struct vorlix_reader vorlix_reader;

/* A reader of the archive at the `size` bytes at `data` (which must stay
 * valid while the reader lives), from `file` (its position on) or from
 * `read`. The header is read and checked at once; the coded stream is read
 * only as far as the entries decoded need. */
VORLIX_API vorlix_result vorlix_reader_create_buffer(vorlix_reader** reader, const void* data, size_t size,
                                                     const vorlix_options* options);
VORLIX_API vorlix_result vorlix_reader_create_file(vorlix_reader** reader, FILE* file, const vorlix_options* options);
VORLIX_API vorlix_result vorlix_reader_create_callback(vorlix_reader** reader, vorlix_read_fn read, void* read_user,
                                                       const vorlix_options* options);

/* The level, the entry count and entry i (valid while the reader lives). */
VORLIX_API int vorlix_reader_level(const vorlix_reader* reader);
/* The entry count the header's first line declares, or -1 where it could
 * not be read. With the level, it is known also when the create call failed
 * with VORLIX_ERROR_HEADER_CORRUPTED in an entry's line (count is then 0). */
VORLIX_API long vorlix_reader_declared_count(const vorlix_reader* reader);
VORLIX_API size_t vorlix_reader_count(const vorlix_reader* reader);
VORLIX_API const vorlix_entry* vorlix_reader_entry(const vorlix_reader* reader, size_t i);
/* The index of the entry the next read or skip decodes (count at the end). */
VORLIX_API size_t vorlix_reader_next(const vorlix_reader* reader);

/* Decodes the next entry into the `capacity` bytes at `out` (at least its
 * size), or to `write` in pieces of up to 64 KiB. A piece is handed over
 * only once the decoder has found no damage up to the next check after it;
 * on VORLIX_ERROR_DAMAGED or VORLIX_ERROR_SIZES_MISMATCH the bytes given so
 * far (and any entry decoded before, see vorlix_error.entry) are not to be
 * trusted. Skipping decodes the entry and drops its bytes: the coded stream
 * holds the entries one after another. */
VORLIX_API vorlix_result vorlix_reader_read_buffer(vorlix_reader* reader, void* out, size_t capacity);
VORLIX_API vorlix_result vorlix_reader_read_callback(vorlix_reader* reader, vorlix_write_fn write, void* write_user);
VORLIX_API vorlix_result vorlix_reader_skip(vorlix_reader* reader);

/* As read_callback, but each run of decoded bytes (up to 4096) reaches
 * `write` as soon as it is decoded, before the check that follows it, and
 * where the decoder meets the end of the coded stream inside the entry the
 * run ends with a call whose data is null (n is 0). For comparing with a
 * copy, which can then report the first byte that differs; on an error the
 * bytes given may be wrong. */
VORLIX_API vorlix_result vorlix_reader_read_unchecked(vorlix_reader* reader, vorlix_write_fn write, void* write_user);

/* The checks a read makes before the next entry's first byte, decoding
 * nothing: VORLIX_OK, or the error the read would give at once
 * (VORLIX_ERROR_SIZES_MISMATCH: its bytes do not start where an entry's
 * must; VORLIX_ERROR_TOO_LARGE: they cannot fit in the rest of the archive),
 * which stays as any error does. */
VORLIX_API vorlix_result vorlix_reader_check(vorlix_reader* reader);

/* After the last entry: checks that the coded stream ended exactly there
 * (VORLIX_ERROR_DAMAGED where bytes are left over). */
VORLIX_API vorlix_result vorlix_reader_finish(vorlix_reader* reader);

VORLIX_API vorlix_result vorlix_reader_error(const vorlix_reader* reader, vorlix_error* detail);
VORLIX_API uint64_t vorlix_reader_memory_peak(const vorlix_reader* reader);
VORLIX_API void vorlix_reader_free(vorlix_reader* reader);

#ifdef __cplusplus
}
#endif

#endif /* VORLIX_H */
