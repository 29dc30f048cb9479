// SPDX-License-Identifier: LGPL-3.0-or-later
// Checks of one outside input each, shared by the fuzz targets and by the test
// that replays the inputs kept in tests/fixtures/regressions/. Each returns an
// empty text when the input was handled correctly, else what went wrong.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/tracked_array.h"
#include "archive/stored_names.h"
#include "driver/archive_header.h"
#include "driver/run_end.h"
#include "driver/archive_run.h"
#include "driver/extraction.h"
#include "transform/coding_session.h"

using namespace vorlix;

namespace fuzz_check {

namespace fs = std::filesystem;

// "" for an exit status in `allowed_mask` (bit s for status s), else why not.
inline std::string judge_status(int status, unsigned allowed_mask, const char* what) {
    if (status >= 0 && status < 32 && (allowed_mask >> status & 1)) return "";
    return std::string(what) + ": exit status " + std::to_string(status);
}

inline std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh directory, removed with its contents at the end: in memory under
// /dev/shm where there is one (making and removing the archive, the output
// directory and its files on a disk's file system took a tenth of a short
// extraction), else under /tmp.
struct WorkDir {
    fs::path path;
    WorkDir() {
        char in_memory[] = "/dev/shm/vorlix_fuzz_XXXXXX";
        char on_disk[] = "/tmp/vorlix_fuzz_XXXXXX";
        if (mkdtemp(in_memory))
            path = in_memory;
        else if (mkdtemp(on_disk))
            path = on_disk;
    }
    ~WorkDir() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

// Runs the program's run function in this process, inside `dir`, with its
// console output on /dev/null; every run makes a coding session of its own.
// Outside the fuzzer (which keeps its own clock), a run that does not end
// within `seconds` ends the process.
inline int run_program(const fs::path& dir, std::initializer_list<const char*> args, unsigned seconds) {
    const fs::path here = fs::current_path();
    std::error_code failed;
    fs::current_path(dir, failed);
    if (failed) return 127;
    char* argv[8] = {const_cast<char*>("vorlix")};
    int argc = 1;
    for (const char* a : args) argv[argc++] = const_cast<char*>(a);
    argv[argc] = nullptr;
    fflush(stdout);
    const int console = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
#ifndef VORLIX_FUZZING
    alarm(seconds);
#else
    (void)seconds;
#endif
    const int status = run_vorlix(argc, argv);
#ifndef VORLIX_FUZZING
    alarm(0);
#endif
    fflush(stdout);
    dup2(console, 1);
    close(console);
    fs::current_path(here, failed);
    return status;
}

// Whether the extracted or stored name could leave the output directory,
// judged independently of the program: the joined path, made lexically
// normal, must stay below "out".
inline bool leaves_output_directory(const char* name) {
    std::string n(name);
    for (char& c : n)
        if (c == '\\') c = '/';
    if (n.empty()) return false;
    if (n[0] == '/' || (n.size() >= 2 && n[1] == ':')) return true;
    const fs::path joined = (fs::path("out") / n).lexically_normal();
    return joined.begin() == joined.end() || *joined.begin() != "out";
}

// The header reader on arbitrary bytes: it either refuses them or gives
// entries whose names lie inside the header and whose coded stream starts just
// past the first 0x1A (or at the end, without one); a name the extraction
// would accept never leads outside the output directory.
inline std::string check_header(const uint8_t* data, size_t size) {
    FILE* f = tmpfile();
    if (!f) return "tmpfile failed";
    if (size) fwrite(data, 1, size, f);
    rewind(f);
    Array<const char*> names(1);
    Array<int64_t> sizes(1);
    int32_t count = 0;
    vorlix_reader* reader = nullptr;
    try {
        reader = open_archive_reader(f, "a.vorlix", "Extracting", names, sizes);
        count = names.size();
    } catch (const RunEnd&) {
        fclose(f);
        return "";
    }
    const long position = ftell(f);
    fclose(f);
    const struct Freed {
        vorlix_reader* reader;
        ~Freed() { vorlix_reader_free(reader); }
    } freed{reader};
    const void* end = size ? memchr(data, 0x1A, size) : nullptr;
    const long expected = end ? long(static_cast<const uint8_t*>(end) - data + 1) : long(size);
    if (position != expected) return "coded stream does not start where the header ends";
    if (count < 0 || size_t(count) != vorlix_reader_count(reader)) return "bad entry count";
    for (int32_t k = 0; k < count; ++k) {
        if (!names[k] || long(strlen(names[k])) >= position) return "name longer than the header";
        if (stored_name_is_safe(names[k]) && leaves_output_directory(names[k]))
            return std::string("accepted a name leading outside: ") + names[k];
    }
    return "";
}

// The stored sizes of the two files (one in a subdirectory) that the
// extraction checks declare. Coded bytes decode to the declared sizes
// whatever they are, so under the large sizes decoding 5000 bytes was most of
// each execution; the coded levels are fuzzed under the small ones, where an
// execution costs the table setup and what its input touches. Inputs kept
// from runs under the large sizes are replayed under them.
struct DeclaredSizes {
    int32_t first;
    int32_t second;
};
constexpr DeclaredSizes large_files{4000, 1000};
constexpr DeclaredSizes small_files{40, 10};

// The header of the archives that the extraction checks decode; the bytes
// under test follow as the coded stream.
inline std::string extraction_header(int level, DeclaredSizes sizes) {
    return "vorlix -" + std::to_string(level) + "\r\n" + std::to_string(sizes.first) + "\ta.txt\r\n" +
           std::to_string(sizes.second) + "\td/b.bin\r\n\x1a";
}

// Extraction of arbitrary coded bytes: the program ends by itself, with status
// 0 or 1 (or only those in `allowed_statuses`, bit s for status s), and writes
// nothing but the output directory.
inline std::string check_extraction(int level, DeclaredSizes sizes, const uint8_t* data, size_t size,
                                    unsigned allowed_statuses = 0b11) {
    WorkDir dir;
    if (dir.path.empty()) return "mkdtemp failed";
    {
        std::ofstream archive(dir.path / "a.vorlix", std::ios::binary);
        archive << extraction_header(level, sizes);
        archive.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const int status = run_program(dir.path, {"a.vorlix", "out"}, 60);
    std::string finding = judge_status(status, allowed_statuses, "extraction");
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        const std::string name = entry.path().filename().string();
        if (name != "a.vorlix" && name != "out") finding += " wrote outside the output directory: " + name;
    }
    return finding;
}

// Compress then extract arbitrary bytes at level 1 (the JPEG and image models
// run at every level above 0): both runs succeed and the file comes back
// exactly.
inline std::string check_model_roundtrip(const uint8_t* data, size_t size) {
    WorkDir dir;
    if (dir.path.empty()) return "mkdtemp failed";
    const std::string original(reinterpret_cast<const char*>(data), size);
    std::ofstream(dir.path / "f", std::ios::binary) << original;
    std::string finding = judge_status(run_program(dir.path, {"-1", "pack", "f"}, 120), 0b1, "compression");
    if (!finding.empty()) return finding;
    finding = judge_status(run_program(dir.path, {"pack.vorlix", "out"}, 120), 0b1, "extraction");
    if (!finding.empty()) return finding;
    const std::string extracted = read_all(dir.path / "out/f");
    if (extracted != original) {
        size_t at = 0;
        while (at < extracted.size() && at < original.size() && extracted[at] == original[at]) ++at;
        return "round trip differs at byte " + std::to_string(at) + " of " + std::to_string(size);
    }
    return "";
}

// Segment detection and the x86 transform: the segment stream written for a
// block decodes back to exactly the block, through a fresh decoder; the
// block in memory gives the same stream, which decodes in runs too.
inline std::string check_segments(const uint8_t* data, size_t size) {
    FILE* in = tmpfile();
    FILE* out = tmpfile();
    if (!in || !out) return "tmpfile failed";
    if (size) fwrite(data, 1, size, in);
    rewind(in);
    write_segments(in, out, int32_t(size));
    rewind(out);
    // A compressing coder at level 0 only hands over the verification
    // stream: it needs no history and no model.
    RandomSequence random;
    CodingState coded;
    ByteCoder coder(0, CoderMode::Compress, nullptr, coded, random);
    uint8_t piece[4096];
    ByteReader source(out, piece, sizeof piece);
    coder.verify_source = &source;
    SegmentDecoder segments;
    std::string finding;
    for (size_t k = 0; k < size && finding.empty(); ++k) {
        const int32_t d = segments.next_byte(coder);
        if (d != data[k])
            finding = "segment stream decodes to " + std::to_string(d) + " instead of " + std::to_string(data[k]) +
                      " at " + std::to_string(k) + " of " + std::to_string(size);
    }
    if (finding.empty() && source.next() != EOF) finding = "segment stream longer than the block";

    std::vector<uint8_t> held(size + 5), streamed;
    if (size) memcpy(held.data() + 5, data, size);
    TrackedArray<uint8_t> room;
    int64_t length = 0;
    const uint8_t* stream = write_segments(held.data() + 5, int32_t(size), int32_t(size), 0, room, length);
    rewind(out);
    for (int c; (c = getc(out)) != EOF;) streamed.push_back(uint8_t(c));
    // An empty block has an empty stream, which may lie nowhere.
    if (finding.empty() && (size_t(length) != streamed.size() ||
                            (length > 0 && memcmp(stream, streamed.data(), streamed.size()) != 0)))
        finding = "the block in memory gives another segment stream";
    ByteReader memory(stream, size_t(length));
    coder.verify_source = &memory;
    SegmentDecoder runs;
    std::vector<uint8_t> decoded(size + 1);
    // Run lengths from the data itself, 1 to 64.
    for (size_t k = 0, r = 0; k < size && finding.empty(); ++r) {
        const int32_t m = int32_t(std::min<size_t>(size - k, 1 + data[r % size] % 64));
        const int32_t good = runs.decode(coder, decoded.data() + k, m);
        if (good < m || memcmp(decoded.data() + k, data + k, size_t(m)))
            finding = "decoding in runs differs within " + std::to_string(k) + ".." + std::to_string(k + size_t(m));
        k += size_t(m);
    }
    fclose(in);
    fclose(out);
    return finding;
}

}  // namespace fuzz_check
