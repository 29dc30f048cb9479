/* SPDX-License-Identifier: LGPL-3.0-or-later */
/* Writes an archive of a few buffers with libvorlix, then reads it back and
 * checks every entry's name, size and bytes.
 *
 *   archive_from_buffers ARCHIVE LEVEL [FILE...]
 *
 * Each FILE is read into memory and stored under its last name; with no FILE
 * two built-in texts are stored. Build:
 *   cc -std=c99 archive_from_buffers.c $(pkg-config --cflags --libs vorlix)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vorlix.h>

#define MAX_BUFFERS 16

/* Reads a whole file into a new buffer; null on failure. */
static char* read_file(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    char* data = NULL;
    long n;
    if (!f) return NULL;
    if (fseek(f, 0, SEEK_END) == 0 && (n = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0) {
        data = malloc((size_t)n + 1);
        if (data && fread(data, 1, (size_t)n, f) != (size_t)n) {
            free(data);
            data = NULL;
        }
        *size = (size_t)n;
    }
    fclose(f);
    return data;
}

static const char* last_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

/* Prints the library's text for a failed call, with the entry it concerns. */
static int fail(const char* what, vorlix_result result, const vorlix_error* detail) {
    fprintf(stderr, "%s: %s", what, vorlix_result_text(result));
    if (detail && detail->entry >= 0) fprintf(stderr, " (entry %lld)", (long long)detail->entry);
    fprintf(stderr, "\n");
    return 1;
}

int main(int argc, char** argv) {
    static char poem[] = "The quick brown fox jumps over the lazy dog.\n"
                         "The quick brown fox jumps over the lazy dog again.\n";
    static char table[] = "id,name,count\n1,alpha,10\n2,beta,20\n3,gamma,30\n";
    vorlix_entry entries[MAX_BUFFERS];
    char* buffers[MAX_BUFFERS];
    size_t count = 0, i;
    vorlix_writer* writer = NULL;
    vorlix_reader* reader = NULL;
    vorlix_error detail = {VORLIX_OK, -1, -1, 0};
    vorlix_result r;
    FILE* out;
    FILE* in;
    int level;

    if (argc < 3 || argc - 3 > MAX_BUFFERS) {
        fprintf(stderr, "usage: %s ARCHIVE LEVEL [FILE...] (at most %d files)\n", argv[0], MAX_BUFFERS);
        return 2;
    }
    level = atoi(argv[2]);
    if (argc == 3) {
        entries[0].name = "poem.txt";
        entries[0].size = strlen(poem);
        buffers[0] = poem;
        entries[1].name = "table.csv";
        entries[1].size = strlen(table);
        buffers[1] = table;
        count = 2;
    }
    for (; argc > 3 && count < (size_t)(argc - 3); ++count) {
        size_t size = 0;
        buffers[count] = read_file(argv[3 + count], &size);
        if (!buffers[count]) {
            perror(argv[3 + count]);
            return 1;
        }
        entries[count].name = last_name(argv[3 + count]);
        entries[count].size = size;
    }

    /* Writing: the whole entry list first (the header), then each entry's bytes. */
    out = fopen(argv[1], "wb");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    r = vorlix_writer_create_file(&writer, level, entries, count, out, NULL);
    for (i = 0; r == VORLIX_OK && i < count; ++i) r = vorlix_writer_add_buffer(writer, buffers[i], entries[i].size);
    if (r == VORLIX_OK) r = vorlix_writer_finish(writer, NULL);
    vorlix_writer_error(writer, &detail);
    vorlix_writer_free(writer);
    if (fclose(out) != 0 && r == VORLIX_OK) r = VORLIX_ERROR_IO;
    if (r != VORLIX_OK) return fail("writing", r, &detail);

    /* Reading: the header's entries, then each entry decoded in order. */
    in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    r = vorlix_reader_create_file(&reader, in, NULL);
    if (r == VORLIX_OK && vorlix_reader_count(reader) != count) {
        fprintf(stderr, "the archive holds %zu entries, not %zu\n", vorlix_reader_count(reader), count);
        return 1;
    }
    for (i = 0; r == VORLIX_OK && i < count; ++i) {
        const vorlix_entry* e = vorlix_reader_entry(reader, i);
        char* back = malloc(e->size + 1);
        if (!back) return fail("reading", VORLIX_ERROR_OUT_OF_MEMORY, NULL);
        r = vorlix_reader_read_buffer(reader, back, e->size);
        if (r == VORLIX_OK && (strcmp(e->name, entries[i].name) != 0 || e->size != entries[i].size ||
                               memcmp(back, buffers[i], e->size) != 0)) {
            fprintf(stderr, "entry %zu (%s) differs from its buffer\n", i, e->name);
            return 1;
        }
        if (r == VORLIX_OK) printf("%s: %llu bytes, identical\n", e->name, (unsigned long long)e->size);
        free(back);
    }
    if (r == VORLIX_OK) r = vorlix_reader_finish(reader);
    vorlix_reader_error(reader, &detail);
    vorlix_reader_free(reader);
    fclose(in);
    if (r != VORLIX_OK) return fail("reading", r, &detail);
    for (i = 0; argc > 3 && i < count; ++i) free(buffers[i]);
    printf("%s: level %d, %zu entries, all read back\n", argv[1], level, count);
    return 0;
}
