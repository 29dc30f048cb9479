// The archive header: "vorlix -L" CR LF, one "size TAB name CR LF" line per
// file, then 0x1A; the coded stream follows.
#include "driver/archive_header.h"

#include <cstdlib>
#include <cstring>

#include "base/failure.h"
#include "driver/compression_level.h"

namespace {

const char magic[] = "vorlix -";
const int32_t magic_length = 8;
const int end_of_header = 0x1A;

}  // namespace

void write_archive_header(FILE* archive, int32_t level, const TrackedString& list_text) {
    fprintf(archive, "vorlix -%d\r\n%s%c", level, list_text.c_str(), end_of_header);
}

const char* read_header_line(FILE* stream) {
    static TrackedString buffer;
    int32_t i = 0;
    int c;
    for (;;) {
        c = getc(stream);
        if (c == EOF || c == end_of_header || c == '\n') break;
        if (c == '\r') continue;
        if (i >= buffer.size()) buffer.resize(2 * i + 1);
        buffer[i++] = char(c);
    }
    if (i >= buffer.size()) buffer.resize(i + 1);
    buffer[i] = 0;
    if (c == EOF || c == end_of_header) return nullptr;
    return buffer.c_str();
}

void read_sizes_back(FILE* archive, int32_t count, TrackedArray<int64_t>& file_sizes) {
    rewind(archive);
    read_header_line(archive);
    for (int32_t i = 0; i < count; ++i) {
        const char* line = read_header_line(archive);
        file_sizes[i] = line ? strtoll(line, nullptr, 10) : 0;
    }
}

int32_t read_archive_header(FILE* archive, const char* archive_name, TrackedString& header,
                            TrackedArray<char*>& file_names, TrackedArray<int64_t>& file_sizes,
                            const char* action) {
    const char* first = read_header_line(archive);
    if (!first || strncmp(first, magic, magic_length) != 0) {
        printf("%s: not a %s file\n", archive_name, "vorlix");
        fail("");
    }
    const int32_t digit = first[magic_length] - '0';
    compression_level = digit >= 0 && digit <= 9 ? digit : 5;

    int32_t count = 0;
    while (read_header_line(archive)) ++count;
    // Every header ends with 0x1A: one that ends at the end of the file was
    // cut short, and its last entries are lost.
    if (feof(archive)) {
        printf("%s: archive truncated in its header\n", archive_name);
        fail("");
    }
    printf("%s %d file(s) from %s -%d\n", action, count, archive_name, compression_level);

    // H is just past the 0x1A; the bytes past H stay zero and stop the scans.
    const int32_t h = int32_t(ftell(archive));
    header.resize(h + 4);
    rewind(archive);
    if (fread(header.data(), 1, size_t(h), archive) != size_t(h)) {
        perror(archive_name);
        fail("");
    }

    file_names.resize(count);
    file_sizes.resize(count);
    char* const start = header.data();
    char* p = start;
    while (*p != '\r' && *p != 0) ++p;
    ++p;
    for (int32_t k = 0; k < count; ++k) {
        file_sizes[k] = strtoll(p + 1, nullptr, 10);
        while (*p != '\t' && *p != 0) ++p;
        file_names[k] = p + 1;
        while (*p != '\r' && *p != 0) ++p;
        if (*p == 0) {
            printf("%s: header corrupted at %d\n", archive_name, int32_t(p - start));
            fail("");
        }
        *p++ = 0;
    }
    return count;
}
