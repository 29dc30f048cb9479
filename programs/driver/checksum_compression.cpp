// SPDX-License-Identifier: LGPL-3.0-or-later
// The checksum list of a compress run: made from one read of every input,
// stored first.
#include "driver/checksum_compression.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "base/sha256.h"
#include "driver/checksum_list.h"
#include "driver/compress_file.h"
#include "driver/console_events.h"
#include "driver/printable_name.h"
#include "driver/progress.h"
#include "transform/file_compression.h"

namespace vorlix {

namespace {

// The stored name of a "size TAB name CR LF" line, and the line's end.
std::string stored_name_of(const char* line, const char** line_end) {
    *line_end = strstr(line, "\r\n");
    const char* const tab = static_cast<const char*>(memchr(line, '\t', size_t(*line_end - line)));
    return std::string(tab + 1, size_t(*line_end - tab - 1));
}

[[noreturn]] void fail_with_system_error(const char* path) {
    print_system_error(path);
    fail("");
}

// The digest of the first `size` bytes of the file at `path`, and its state
// when opened.
void hash_file(const char* path, int64_t size, uint8_t digest[32], FileState& state) {
    FILE* const file = fopen(path, "rb");
    if (!file) fail_with_system_error(path);
    if (!stream_state(file, state)) fail_with_system_error(path);
    Sha256 hasher;
    TrackedArray<uint8_t> buffer(65536);
    for (int64_t left = size; left > 0;) {
        const size_t want = left < buffer.size() ? size_t(left) : size_t(buffer.size());
        const size_t got = fread(buffer.data(), 1, want, file);
        hasher.update(buffer.data(), got);
        left -= int64_t(got);
        if (got < want) break;  // the coding finds the file cut short
    }
    if (ferror(file)) fail_with_system_error(path);
    fclose(file);
    hasher.finish(digest);
}

}  // namespace

int32_t drop_reserved_names(TrackedString& list_text, TrackedString& name_list, int32_t count, int32_t& problems) {
    TrackedString kept_list, kept_names;
    int32_t kept = 0;
    const char* line = list_text.c_str();
    const char* path = name_list.c_str();
    for (int32_t i = 0; i < count; ++i) {
        const char* line_end;
        const std::string stored = stored_name_of(line, &line_end);
        const char* const path_end = strchr(path, '\n');
        const std::string read_from(path, size_t(path_end - path));
        if (stored == checksum_list_name) {
            printf("%s: the stored name %s is kept for the checksum list, skipping...\n",
                   printable_name(read_from.c_str()).c_str(), checksum_list_name);
            ++problems;
        } else {
            kept_list.append(std::string(line, size_t(line_end + 2 - line)).c_str());
            kept_names.append((read_from + "\n").c_str());
            ++kept;
        }
        line = line_end + 2;
        path = path_end + 1;
    }
    list_text.assign(kept_list.c_str());
    name_list.assign(kept_names.c_str());
    return kept;
}

int32_t add_checksum_list(TrackedString& list_text, TrackedString& name_list, int32_t count, ChecksumList& list) {
    list.states.resize(count + 1);
    const char* line = list_text.c_str();
    const char* path = name_list.c_str();
    for (int32_t i = 0; i < count; ++i) {
        const char* line_end;
        const std::string stored = stored_name_of(line, &line_end);
        const char* const path_end = strchr(path, '\n');
        const std::string read_from(path, size_t(path_end - path));
        uint8_t digest[32];
        hash_file(read_from.c_str(), strtoll(line, nullptr, 10), digest, list.states[i + 1]);
        append_checksum_line(list.text, digest, stored.c_str());
        line = line_end + 2;
        path = path_end + 1;
    }
    const std::string entry = std::to_string(list.text.length()) + "\t" + checksum_list_name + "\r\n";
    const std::string paths = std::string(checksum_list_name) + "\n" + name_list.c_str();
    const std::string lines = entry + list_text.c_str();
    list_text.assign(lines.c_str());
    name_list.assign(paths.c_str());
    return count + 1;
}

void compress_checksum_list(const ChecksumList& list, CodingSession& session) {
    current_resources().events = console_events();
    if (!session.spill.open) session.spill = temporary_files();
    const int64_t size = list.text.length();
    printf("%s %ld -> ", checksum_list_name, long(size));
    FILE* const input = tmpfile();
    if (!input || fwrite(list.text.c_str(), 1, size_t(size), input) != size_t(size) || fflush(input) != 0) {
        perror("tmpfile");
        fail("");
    }
    rewind(input);
    const int64_t archive_start = session.coder.bytes_written();
    const int64_t delivered = compress_entry(input, size, session);
    fclose(input);
    end_progress_field();
    if (delivered != size) fail("not archived\ntmpfile: the checksum list was not read back");
    printf("%-12ld\n", long(session.coder.bytes_written() - archive_start));
}

bool same_as_hashed(const ChecksumList& list, int32_t i, const char* path) {
    const FileState& a = list.states[i];
    FileState b;
    return path_state(path, b) && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified_seconds == b.modified_seconds && a.modified_nanoseconds == b.modified_nanoseconds &&
           a.changed_seconds == b.changed_seconds && a.changed_nanoseconds == b.changed_nanoseconds;
}

}  // namespace vorlix
