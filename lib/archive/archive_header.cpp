// SPDX-License-Identifier: LGPL-3.0-or-later
// The archive header: "vorlix -L" CR LF, one "size TAB name CR LF" line per
// file, then 0x1A; the coded stream follows.
#include "archive/archive_header.h"

#include <cstdlib>
#include <cstring>


namespace vorlix {

namespace {

const char magic[] = "vorlix -";
const int32_t magic_length = 8;
const int end_of_header = 0x1A;

HeaderScan corrupted_at(HeaderScan scan, int64_t offset) {
    scan.status = HeaderStatus::Corrupted;
    scan.offset = offset;
    return scan;
}

// The white space that strtol skips, but for the TAB, which ends the field.
bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The size field of an entry, from `field` to the TAB that ends it. Real
// archives hold a "%ld" number there, after the LF of the line before (blanks
// before the digits are skipped). Returns nullptr with the size, or the first
// byte that is not part of a plain decimal number below 2^63: a sign, a
// letter, a hexadecimal prefix, a digit that overflows, or the TAB itself when
// no digit came.
const char* parse_size(const char* field, const char* tab, int64_t& size) {
    const char* s = field;
    while (s < tab && is_blank(*s)) ++s;
    if (s >= tab) return tab;
    int64_t value = 0;
    for (; s < tab; ++s) {
        if (*s < '0' || *s > '9') return s;
        const int64_t digit = *s - '0';
        if (value > (INT64_MAX - digit) / 10) return s;
        value = value * 10 + digit;
    }
    size = value;
    return nullptr;
}

}  // namespace

void write_archive_header(FILE* archive, int32_t level, const char* list_text) {
    fprintf(archive, "vorlix -%d\r\n%s%c", level, list_text, end_of_header);
}

const char* read_header_line(FILE* stream, TrackedString& buffer, HeaderLine* line, TrackedArray<char>* raw) {
    HeaderLine ended;
    int32_t i = 0;
    for (;;) {
        if (ended.bytes_read == max_header_line) {
            ended.end = HeaderLineEnd::TooLong;
            break;
        }
        const int c = getc(stream);
        if (c == EOF) break;
        ++ended.bytes_read;
        if (raw) {
            // Grown by doubling up to what a header can be, never past it.
            constexpr int64_t most = max_header_length + max_header_line + 4;
            if (raw->size() == raw->capacity()) {
                const int64_t n = raw->size();
                raw->grow_to(int32_t(n > 0 && 2 * n < most ? 2 * n : n > 0 ? most : 64));
            }
            raw->push_back(char(c));
        }
        if (c == end_of_header) {
            ended.end = HeaderLineEnd::EndOfHeader;
            break;
        }
        if (c == '\n') {
            ended.end = HeaderLineEnd::LineFeed;
            break;
        }
        if (c == '\r') continue;
        if (i >= buffer.size()) buffer.resize(2 * i + 1);
        buffer[i++] = char(c);
    }
    if (i >= buffer.size()) buffer.resize(i + 1);
    buffer[i] = 0;
    ended.text = buffer.c_str();
    if (line) *line = ended;
    return ended.end == HeaderLineEnd::LineFeed ? buffer.c_str() : nullptr;
}

void read_sizes_back(FILE* archive, int32_t count, TrackedArray<int64_t>& file_sizes) {
    TrackedString buffer;
    rewind(archive);
    read_header_line(archive, buffer);
    for (int32_t i = 0; i < count; ++i) {
        const char* line = read_header_line(archive, buffer);
        file_sizes[i] = line ? strtoll(line, nullptr, 10) : 0;
    }
}

HeaderScan scan_archive_header(FILE* archive, TrackedArray<char>& header) {
    HeaderScan scan;
    TrackedString buffer;
    HeaderLine line;
    read_header_line(archive, buffer, &line, &header);
    const bool magic_line = line.end == HeaderLineEnd::LineFeed || line.end == HeaderLineEnd::TooLong;
    if (!magic_line || strncmp(line.text, magic, magic_length) != 0) {
        scan.status = HeaderStatus::NotArchive;
        return scan;
    }
    const int32_t digit = line.text[magic_length] - '0';
    scan.level = digit >= 0 && digit <= 9 ? digit : 5;

    // Lines are counted with 64-bit offsets; a line or a header past its
    // bound is corrupted where the bound was passed.
    int64_t h = 0;
    int32_t count = -1;
    for (;;) {
        if (line.end == HeaderLineEnd::TooLong) return corrupted_at(scan, h + max_header_line);
        h += line.bytes_read;
        if (h > max_header_length) return corrupted_at(scan, max_header_length);
        if (line.end != HeaderLineEnd::LineFeed) break;
        ++count;
        read_header_line(archive, buffer, &line, &header);
    }
    // Every header ends with 0x1A: one that ends at the end of the file was
    // cut short, and its last entries are lost.
    if (line.end == HeaderLineEnd::EndOfFile) {
        scan.status = HeaderStatus::Truncated;
        return scan;
    }
    scan.count = count;
    scan.length = h;
    // The bytes past the 0x1A stay zero and stop the scans of the parse.
    for (int k = 0; k < 4; ++k) header.push_back(0);
    return scan;
}

HeaderScan parse_archive_entries(const HeaderScan& scan, TrackedArray<char>& header,
                                 TrackedArray<char*>& file_names, TrackedArray<int64_t>& file_sizes) {
    const int32_t count = scan.count;
    file_names.resize(count);
    file_sizes.resize(count);
    char* const start = header.data();
    char* p = start;
    // Sizes are checked once every line was found, so that a broken line
    // structure is reported where the scans run short.
    const char* bad_size = nullptr;
    while (*p != '\r' && *p != 0) ++p;
    ++p;
    for (int32_t k = 0; k < count; ++k) {
        char* const field = p + 1;
        while (*p != '\t' && *p != 0) ++p;
        const char* const tab = p;
        file_names[k] = p + 1;
        while (*p != '\r' && *p != 0) ++p;
        if (*p == 0) return corrupted_at(scan, p - start);
        *p++ = 0;
        const char* const bad = parse_size(field, tab, file_sizes[k]);
        if (bad && !bad_size) bad_size = bad;
    }
    if (bad_size) return corrupted_at(scan, bad_size - start);
    return scan;
}

}  // namespace vorlix
