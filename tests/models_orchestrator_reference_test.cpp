// SPDX-License-Identifier: LGPL-3.0-or-later
// Archives of real data at levels 1-3 equal the independent reference coder's and decode again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "coded_stream.h"
#include "transform/coding_session.h"
#include "check_report.h"

using namespace vorlix;

namespace {

// A path that cannot be opened yields an empty string instead of an error, so callers have to
// judge by the size.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The close is evaluated before ok, so the file is closed even after a short write, and a failure
// while flushing the last buffered bytes still gives false.
bool write_file(const std::string& path, const std::string& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
}

// A segment header: the kind byte and the length, most significant byte first.
std::string segment_header(int kind, uint32_t n) {
    // Each char() keeps the low 8 bits of its shifted value: kind 0 with n = 2000 (0x7D0) gives 00
    // 00 00 07 D0.
    return {char(kind), char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}

// The size is written in decimal, so the header's length varies: level 1 and size 5000 take 23
// bytes, the closing 0x1A included.
std::string archive_header(int level, size_t size) {
    return format("vorlix -%d\r\n%zu\tdata\r\n", level, size) + "\x1A";
}

struct Case {
    const char* name;
    std::string stream;  // the segment stream the coder sees
};

std::vector<Case> cases() {
    std::string text = read_file("/usr/share/common-licenses/GPL-3");
    std::string code = read_file("/usr/include/stdio.h");
    std::string elf = read_file("/usr/bin/ls");
    std::string bmp = read_file(VORLIX_SOURCE_DIR "/tests/fixtures/images/ladybird_127x95.bmp");
    std::string jpeg = read_file(VORLIX_SOURCE_DIR "/tests/fixtures/images/ladybird_q85.jpg");
    std::vector<Case> v;
    v.push_back({"english text", segment_header(0, uint32_t(text.size())) + text});
    v.push_back({"C header", segment_header(0, uint32_t(code.size())) + code});
    // An executable as an x86 segment (an 8-byte body header the length
    // leaves out, then the bytes), followed by a plain segment.
    v.push_back({"x86 segment", segment_header(2, uint32_t(elf.size())) + std::string(8, '\x01') + elf +
                                    segment_header(0, uint32_t(code.size())) + code});
    v.push_back({"bitmap", segment_header(0, uint32_t(bmp.size())) + bmp});
    // The literal lengths must equal what substr returns, so the text needs at least 3000 bytes;
    // substr shortens silently at the end of the string.
    v.push_back({"jpeg between text", segment_header(0, 2000) + text.substr(0, 2000) +
                                          segment_header(1, uint32_t(jpeg.size())) + jpeg +
                                          segment_header(0, 3000) + text.substr(0, 3000)});
    return v;
}

std::string reference_coder() {
    // The result is a sibling of the tested binary. With no slash in the path, rfind gives npos,
    // npos + 1 wraps to 0, and the bare name remains.
    std::string bin = VORLIX_BINARY;
    return bin.substr(0, bin.rfind('/') + 1) + "vorlix_reference";
}

// Codes the stream at the level, as the driver would, into path.
bool encode(int level, const std::string& stream, const std::string& path) {
    FILE* f = fopen(path.c_str(), "wb+");
    if (!f) return false;
    std::string header = archive_header(level, stream.size());
    fwrite(header.data(), 1, header.size(), f);
    {
        // The session lives in its own block, so it is flushed and destroyed before f is closed
        // below.
        CodingSession session(level, CoderMode::Compress, f);
        for (unsigned char c : stream) session.coder.encode_byte(c);
        session.coder.flush();
    }
    return fclose(f) == 0;
}

// Decodes stream.size() bytes from the archive at path and compares them.
bool decodes_to(int level, const std::string& stream, const std::string& path, std::string& report) {
    FILE* f = fopen(path.c_str(), "rb+");
    if (!f) return false;
    // Rebuilding the header gives the offset of the first coded byte; the seek comes first so that
    // the session starts there.
    fseek(f, long(archive_header(level, stream.size()).size()), SEEK_SET);
    CodingSession session(level, CoderMode::Decompress, f);
    for (size_t i = 0; i < stream.size(); ++i) {
        int32_t c = session.coder.decode_byte();
        // The cast matters where char is signed: a byte 0xE9 would otherwise compare as -23, not
        // 233.
        if (c != (unsigned char)stream[i]) {
            report = format("decoded %d instead of %d at %zu\n", c, (unsigned char)stream[i], i);
            fclose(f);
            return false;
        }
    }
    fclose(f);
    return true;
}

class ReferenceArchives : public testing::TestWithParam<int> {};

// Each stream is wrapped uncoded in a level 0 archive, which the reference program recodes at the
// tested level, while encode() codes the same stream directly. Both results must match, and the
// local one must decode to the stream.
TEST_P(ReferenceArchives, EqualReferenceByteForByteAndDecode) {
    const int level = GetParam();
    const std::string ref = reference_coder();
    ASSERT_EQ(access(ref.c_str(), X_OK), 0) << "no reference coder at " << ref;
    char dir_template[] = "/tmp/vorlix-orchestrator-XXXXXX";
    // mkdtemp overwrites the X characters in place, hence the writable array and the copy taken
    // only afterwards.
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;

    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // An unreadable input in a single-file case leaves just the 5-byte segment header and
        // stops here.
        ASSERT_GT(c.stream.size(), 1000u);
        std::string stored = dir + "/stored.vorlix", mine = dir + "/mine.vorlix", theirs = dir + "/ref.vorlix";
        ASSERT_TRUE(write_file(stored, archive_header(0, c.stream.size()) + c.stream));
        ASSERT_TRUE(encode(level, c.stream, mine));
        std::string command = ref + " " + stored + " " + std::to_string(level) + " " + theirs + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;

        std::string a = read_file(mine), b = read_file(theirs);
        // If one archive is a prefix of the other, this ends at the shorter size.
        size_t first = 0;
        while (first < a.size() && first < b.size() && a[first] == b[first]) ++first;
        // A mismatch does not end the test, so the decoding below still runs.
        EXPECT_TRUE(a == b) << "sizes " << a.size() << " and " << b.size() << ", first difference at " << first;
        std::printf("%s, level %d: %zu -> %zu bytes\n", c.name, level, c.stream.size(), a.size());

        expect_report([&](std::string& report) { return decodes_to(level, c.stream, mine, report); });
        remove(stored.c_str());
        remove(mine.c_str());
        remove(theirs.c_str());
    }
    // rmdir removes only an empty directory, so the three archives go first in each round.
    rmdir(dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(Levels, ReferenceArchives, testing::Values(1, 2, 3));

}  // namespace
