// SPDX-License-Identifier: LGPL-3.0-or-later
// Damaged archives: truncated at many points, bytes flipped in the header and
// in the coded stream, empty, header only. Each must be detected (a damage
// message and exit status 1, with no wrong file announced as done), or, where
// no check can see it without a checksum, at least end by itself and write
// nothing outside the output directory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "driver_process.h"

namespace {

using namespace driver_test;

// Stored files: text, an empty file, bytes in a subdirectory (free of the
// x86 and JPEG patterns, so that at level 0 each file is one plain segment
// and the offset of every stored byte is known), and a short text.
std::vector<StoredFile> originals() {
    std::string bytes;
    uint32_t x = 12345;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1103515245u + 12345u;
        bytes += char((x >> 16) % 0xE8);
    }
    return {{"a.txt", text_bytes(6000)}, {"e", ""}, {"sub/b.dat", bytes}, {"c.txt", text_bytes(700, 'A')}};
}

// The archive the program writes of the originals at `level`.
std::string make_archive(int level) {
    ScratchDir dir;
    for (const StoredFile& f : originals()) write_file(dir / ("in/" + f.name), f.bytes);
    const RunResult r = run(dir / "in", {"-" + std::to_string(level), "../pack", "a.txt", "e", "sub", "c.txt"});
    EXPECT_EQ(r.status, 0) << r.out;
    return read_file(dir / "pack.vorlix");
}

size_t header_length(const std::string& archive) { return archive.find('\x1a') + 1; }

enum class Expect {
    Detected,            // exit status 1 with a damage message
    DetectedOrHarmless,  // that, or every stored file extracted exactly
    NoCrash,             // only: ends by itself, writes inside out/ only
};

struct Case {
    std::string name;
    std::string archive;
    Expect expect;
    int first_affected = -1;  // index of the file the message must name, if known
    bool cut = false;         // a truncation: every file before the named one is whole
};

// "" when the extracted file holds `expected`, else where it differs.
std::string difference(const fs::path& path, const std::string& expected) {
    if (!fs::exists(path)) return path.string() + " missing";
    const std::string got = read_file(path);
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    if (at == got.size() && at == expected.size()) return "";
    return path.string() + " differs at " + std::to_string(at) + " (" + std::to_string(got.size()) + " bytes, " +
           std::to_string(expected.size()) + " expected)";
}

const std::regex damage_message(
    "d\\.vorlix: (archive truncated or damaged, first file affected: out/(.*)|"
    "damaged archive: bytes left over after the last file|"
    "damaged archive: stored sizes do not fit the coded stream at out/(.*)|not a vorlix file|header corrupted at [0-9]+|"
    "archive truncated in its header)\n");

// Extracts the case's archive into out/ of a fresh directory and checks what
// every damaged archive must satisfy; returns whether it was detected.
bool check(const Case& c) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir / "d.vorlix", c.archive);
    const RunResult r = run(dir.path, {"d.vorlix", "out"});
    EXPECT_TRUE(r.status == 0 || r.status == 1) << "crashed or did not finish: " << r.status << "\n" << r.out;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "d.vorlix" || name == "out") << "wrote outside the output directory: " << name;
    }
    const std::vector<StoredFile> files = originals();
    std::smatch m;
    const size_t last_line = r.out.rfind('\n', r.out.size() - 2);
    const std::string last = r.out.substr(last_line == std::string::npos ? 0 : last_line + 1);
    const bool detected = r.status == 1 && std::regex_match(last, m, damage_message);
    EXPECT_TRUE(detected || r.status != 1) << "failed without a damage message:\n" << r.out;
    EXPECT_TRUE(detected || c.expect != Expect::Detected) << "not detected:\n" << r.out;
    if (c.expect == Expect::DetectedOrHarmless && !detected) {
        // Every file extracted, in header order, with its exact contents
        // (a flipped name byte may have renamed it).
        const std::regex done_line("Extracting out/(.*) [0-9]+ -> .*done");
        size_t k = 0;
        for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), done_line); it != std::sregex_iterator();
             ++it, ++k) {
            if (k < files.size()) {
                EXPECT_EQ(difference(dir / ("out/" + (*it)[1].str()), files[k].bytes), "") << r.out;
            }
        }
        EXPECT_EQ(k, files.size()) << "not every file extracted, yet no damage reported:\n" << r.out;
    }
    const bool left_over = detected && last.find("bytes left over") != std::string::npos;
    if (detected && (m[2].matched || m[3].matched || left_over)) {
        // The file the message names (for bytes left over, the last file with
        // bytes) is the first wrong one; after a cut every file before it came
        // out exactly. It and every later one are not on disk (out/ was
        // empty), and each of them announced as done was taken back.
        const std::string name = m[2].matched ? m[2].str() : m[3].matched ? m[3].str() : files.back().name;
        auto named = std::find_if(files.begin(), files.end(), [&](const StoredFile& f) { return f.name == name; });
        if (m[2].matched) {
            EXPECT_NE(named, files.end()) << name;
        }
        if (c.first_affected >= 0 && m[2].matched) {
            EXPECT_EQ(name, files[c.first_affected].name);
        }
        for (auto f = files.begin(); c.cut && f != named && f != files.end(); ++f)
            EXPECT_EQ(difference(dir / ("out/" + f->name), f->bytes), "") << r.out;
        for (auto f = named; f != files.end(); ++f) {
            EXPECT_FALSE(fs::exists(dir / ("out/" + f->name))) << f->name << " left behind:\n" << r.out;
            const std::regex done("Extracting out/" + f->name + " [0-9]+ -> [^\n]*done\n");
            if (std::regex_search(r.out, done)) {
                EXPECT_NE(r.out.find("Removed out/" + f->name + ": it came from the damaged part of the archive\n"),
                          std::string::npos)
                    << f->name << " announced done and not taken back:\n" << r.out;
            }
        }
    }
    return detected;
}

// The archive cut to its first `keep` bytes.
Case cut_to(const std::string& archive, size_t keep, Expect expect, int first_affected = -1) {
    return {"cut to " + std::to_string(keep) + " of " + std::to_string(archive.size()), archive.substr(0, keep), expect,
            first_affected, true};
}

// Cut inside the coded stream: at a body offset, or counted from the end when
// negative.
Case truncated(const std::string& archive, long at, Expect expect, int first_affected = -1) {
    const size_t keep = at >= 0 ? header_length(archive) + size_t(at) : archive.size() - size_t(-at);
    return cut_to(archive, keep, expect, first_affected);
}

Case flipped(const std::string& archive, size_t at, char mask, Expect expect) {
    std::string damaged = archive;
    damaged[at] = char(damaged[at] ^ mask);
    return {"byte " + std::to_string(at) + " xor " + std::to_string(uint8_t(mask)), damaged, expect};
}

// The cases every level shares: empty, header only, a cut inside the header
// and flips of every header byte. Above level 0 a larger size of the last
// file cannot be told from an archive of a longer file: its extra bytes
// decode from the 255s past the end without reading further, so a flip there
// need only not crash.
std::vector<Case> common_cases(const std::string& archive, const std::vector<char>& masks, int level) {
    const size_t h = header_length(archive);
    const size_t last_line = archive.rfind("\r\n", h - 4) + 2;
    const size_t last_tab = archive.find('\t', last_line);
    std::vector<Case> cases = {{"empty", "", Expect::Detected},
                               {"header only", archive.substr(0, h), Expect::Detected, 0},
                               {"header without its 0x1A", archive.substr(0, h - 1), Expect::Detected}};
    for (size_t keep : {size_t(5), size_t(11), h / 2, h - 2}) cases.push_back(cut_to(archive, keep, Expect::Detected));
    for (size_t at = 0; at < h; ++at) {
        const bool last_size = level > 0 && at >= last_line && at < last_tab;
        for (char mask : masks)
            cases.push_back(flipped(archive, at, mask, last_size ? Expect::NoCrash : Expect::DetectedOrHarmless));
    }
    return cases;
}

// No run may spin: a child that uses a minute of processor time is stopped
// (and reported as a crash by the status check).
void limit_processor_time() {
    rlimit limit{60, 60};
    setrlimit(RLIMIT_CPU, &limit);
}

TEST(DamagedArchive, Level0TruncationAnywhereIsDetectedWithTheFileItCuts) {
    limit_processor_time();
    const std::string archive = make_archive(0);
    // Body layout: a.txt [0, 6005), e nothing, sub/b.dat [6005, 9010),
    // c.txt [9010, 9715).
    ASSERT_EQ(archive.size() - header_length(archive), 9715u);
    const struct {
        long at;
        int first;
    } cuts[] = {{0, 0},      {1, 0},      {4, 0},      {5, 0},      {3000, 0},   {6004, 0}, {6005, 2},
                {6006, 2},   {6009, 2},   {6010, 2},   {9009, 2},   {9010, 3},   {9012, 3}, {9714, 3}};
    for (const auto& cut : cuts) check(truncated(archive, cut.at, Expect::Detected, cut.first));
}

TEST(DamagedArchive, Level0FlipsAreDetectedOrHarmlessInTheHeaderAndNeverCrash) {
    limit_processor_time();
    const std::string archive = make_archive(0);
    for (const Case& c : common_cases(archive, {char(0x01), char(0x80)}, 0)) check(c);
    // Segment headers (kind and length bytes) and data bytes of the body.
    const size_t h = header_length(archive);
    int detected = 0, runs = 0;
    for (size_t at : {0, 1, 3, 4, 100, 6005, 6006, 6009, 7000, 9010, 9014, 9500})
        for (char mask : {char(0x01), char(0x02), char(0x80)}) {
            detected += check(flipped(archive, h + at, mask, Expect::NoCrash));
            ++runs;
        }
    std::printf("level 0: %d of %d flips in the coded stream detected\n", detected, runs);
}

// A segment header of length 0 in the middle of a file: its byte decodes as
// end-of-file, which must be damage, not a 0xFF written into the file.
TEST(DamagedArchive, EmptySegmentInsideAFileIsReportedNotWrittenAsAByte) {
    limit_processor_time();
    const std::string body = std::string("\0\0\0\0\1x", 6) + std::string(5, '\0') + std::string("\0\0\0\0\1y", 6);
    check({"empty segment after the first byte", "vorlix -0\r\n3\ta.txt\r\n\x1a" + body, Expect::Detected, 0});
}

class DamagedModelledArchive : public testing::TestWithParam<int> {};

TEST_P(DamagedModelledArchive, TruncationIsDetectedUnlessOnlyTheLastBytesAreCut) {
    limit_processor_time();
    const std::string archive = make_archive(GetParam());
    const long body = long(archive.size() - header_length(archive));
    // Cutting the first bytes, or any cut that loses 64 bytes or more, is
    // always detected; a cut of the last few bytes can leave what is a
    // complete archive of slightly different contents.
    for (long at : {0L, 1L, 2L, 3L, 4L, body / 10, body / 4, body / 2, 3 * body / 4, body - 64})
        check(truncated(archive, at, Expect::Detected, at < 4 ? 0 : -1));
    int detected = 0;
    for (long cut = 1; cut <= 16; ++cut) detected += check(truncated(archive, -cut, Expect::NoCrash));
    std::printf("level %d: %d of 16 cuts of the last 1 to 16 bytes detected\n", GetParam(), detected);
}

TEST_P(DamagedModelledArchive, FlipsAreDetectedOrHarmlessInTheHeaderAndNeverCrash) {
    limit_processor_time();
    const std::string archive = make_archive(GetParam());
    for (const Case& c : common_cases(archive, {char(0x01)}, GetParam())) check(c);
    const size_t h = header_length(archive);
    const size_t body = archive.size() - h;
    int detected = 0, runs = 0;
    for (size_t k = 0; k < 12; ++k) {
        detected += check(flipped(archive, h + k * (body - 1) / 11, char(0x10), Expect::NoCrash));
        ++runs;
    }
    std::printf("level %d: %d of %d flips in the coded stream detected\n", GetParam(), detected, runs);
}

INSTANTIATE_TEST_SUITE_P(Levels, DamagedModelledArchive, testing::Values(1, 5));

}  // namespace
