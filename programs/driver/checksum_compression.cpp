// SPDX-License-Identifier: LGPL-3.0-or-later
// The checksum list of a compress run: made from one read of every input,
// stored first.
#include "driver/checksum_compression.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/run_end.h"
#include "driver/sha256.h"
#include "driver/checksum_list.h"
#include "driver/compress_file.h"
#include "driver/entry_lines.h"
#include "driver/printable_name.h"
#include "driver/progress.h"

namespace vorlix {

namespace {

[[noreturn]] void fail_with_system_error(const char* path) {
    print_system_error(path);
    end_run("");
}

// The digest of the first `size` bytes of the file at `path`, and its state
// when opened.
void hash_file(const char* path, int64_t size, uint8_t digest[32], FileState& state) {
    FILE* const file = fopen(path, "rb");
    if (!file) fail_with_system_error(path);
    if (!stream_state(file, state)) fail_with_system_error(path);
    Sha256 hasher;
    Array<uint8_t> buffer(65536);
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

int32_t drop_reserved_names(String& list_text, String& name_list, int32_t& problems) {
    String kept_list, kept_names;
    int32_t kept = 0;
    EntryLines lines(list_text.c_str(), name_list.c_str());
    for (EntryLine entry; lines.next(entry);) {
        const std::string read_from(entry.read_from());
        if (entry.stored() == checksum_list_name) {
            printf("%s: the stored name %s is kept for the checksum list, skipping...\n",
                   printable_name(read_from.c_str()).c_str(), checksum_list_name);
            ++problems;
        } else {
            kept_list.append(std::string(entry.list_line()).c_str());
            kept_names.append(std::string(entry.path_line()).c_str());
            ++kept;
        }
    }
    list_text.assign(kept_list.c_str());
    name_list.assign(kept_names.c_str());
    return kept;
}

int32_t add_checksum_list(String& list_text, String& name_list, int32_t count, ChecksumList& list) {
    list.states.resize(count + 1);
    EntryLines inputs(list_text.c_str(), name_list.c_str());
    EntryLine input;
    for (int32_t i = 0; i < count && inputs.next(input); ++i) {
        uint8_t digest[32];
        hash_file(std::string(input.read_from()).c_str(), input.size(), digest, list.states[i + 1]);
        append_checksum_line(list.text, digest, std::string(input.stored()).c_str());
    }
    const std::string entry = std::to_string(list.text.length()) + "\t" + checksum_list_name + "\r\n";
    const std::string paths = std::string(checksum_list_name) + "\n" + name_list.c_str();
    const std::string lines = entry + list_text.c_str();
    list_text.assign(lines.c_str());
    name_list.assign(paths.c_str());
    return count + 1;
}

vorlix_result compress_checksum_list(const ChecksumList& list, vorlix_writer* writer) {
    const int64_t size = list.text.length();
    printf("%s %ld -> ", checksum_list_name, long(size));
    const uint64_t archive_start = vorlix_writer_archive_size(writer);
    const vorlix_result result = vorlix_writer_add_buffer(writer, list.text.c_str(), size_t(size));
    end_progress_field();
    if (result != VORLIX_OK) {
        print_closing_word("not archived");
        return result;
    }
    print_closing_word(std::to_string(vorlix_writer_archive_size(writer) - archive_start).c_str());
    return VORLIX_OK;
}

bool same_as_hashed(const ChecksumList& list, int32_t i, const char* path) {
    FileState now;
    return path_state(path, now) && same_file_state(list.states[i], now);
}

}  // namespace vorlix
