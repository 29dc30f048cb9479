// SPDX-License-Identifier: LGPL-3.0-or-later
// The archive header: its exact bytes, the reading of its lines and the parse
// of an extract run with its messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/tracked_array.h"
#include "archive/archive_header.h"
#include "driver/archive_header.h"
#include "driver/compression_level.h"
#include "driver/run_end.h"

using namespace vorlix;

namespace {

// Writes the bytes to a temporary file and rewinds it, so that the code under test reads from
// offset 0 and ftell gives offsets into the given bytes. The caller owns the stream and closes it,
// which also removes the file.
FILE* stream_of(const std::string& bytes) {
    FILE* f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    return f;
}

// Rewinds first, because after a write the stream stands at its end. The byte stays an int until
// it has been compared with EOF: narrowed to char earlier, a 0xFF byte could pass for the end.
std::string contents(FILE* f) {
    rewind(f);
    std::string s;
    for (int c; (c = getc(f)) != EOF;) s += char(c);
    return s;
}

// The 39 bytes are 11 for the magic line, 12 for the a.txt line, 15 for the docs/b.bin line and 1
// for the closing 0x1A. The list text already has the form of the header's entry lines, CR LF
// included.
TEST(ArchiveHeader, TwoFileExampleIsExactly39Bytes) {
    TrackedString list_text("1234\ta.txt\r\n56\tdocs/b.bin\r\n");
    FILE* f = tmpfile();
    write_archive_header(f, 5, list_text.c_str());
    const unsigned char expected[] = {
        0x76, 0x6f, 0x72, 0x6c, 0x69, 0x78, 0x20, 0x2d, 0x35, 0x0d, 0x0a,                    // magic, 5
        0x31, 0x32, 0x33, 0x34, 0x09, 0x61, 0x2e, 0x74, 0x78, 0x74, 0x0d, 0x0a,              // a.txt
        0x35, 0x36, 0x09, 0x64, 0x6f, 0x63, 0x73, 0x2f, 0x62, 0x2e, 0x62, 0x69, 0x6e, 0x0d, 0x0a,  // b.bin
        0x1a};
    EXPECT_EQ(contents(f), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
    fclose(f);
}

// Each case: stream bytes, then the successive results (nullptr = none).
struct LineCase {
    const char* name;
    std::string bytes;
    // One expected result per successive call on the same stream. The pointers are borrowed, so
    // the text behind them must outlive the case.
    std::vector<const char*> lines;
};

// The 0x1A is consumed when it ends a read: in "x\n\x1ay\n" the second call gives none and the
// third goes on with "y".
TEST(ReadHeaderLine, EndsAtLfDropsCrAndGivesNoneAtEofOrCtrlZ) {
    // Declared before the cases because one of them keeps its c_str() pointer.
    const std::string long_line(5000, 'x');
    const LineCase cases[] = {
        {"lf ends a line, cr dropped", "ab\r\ncd\n", {"ab", "cd", nullptr}},
        {"cr dropped anywhere", "a\rb\r\r\nc", {"ab", nullptr}},
        {"bytes before eof give none", "tail", {nullptr}},
        {"ctrl-z gives none and stops", "x\n\x1ay\n", {"x", nullptr, "y"}},
        {"empty line is a line", "\n\n", {"", "", nullptr}},
        {"empty stream", "", {nullptr, nullptr}},
        {"tab and spaces kept", "1\ta b\r\n", {"1\ta b", nullptr}},
        {"long line grows the buffer", long_line + "\nz\n", {long_line.c_str(), "z"}},
    };
    for (const LineCase& c : cases) {
        FILE* f = stream_of(c.bytes);
        // One buffer serves all lines of a case, so a short line read after a long one ("z" after
        // 5000 bytes) must show nothing left over from it.
        TrackedString buffer;
        for (size_t k = 0; k < c.lines.size(); ++k) {
            const char* got = read_header_line(f, buffer);
            if (!c.lines[k]) {
                EXPECT_EQ(got, nullptr) << c.name << ", line " << k;
            } else {
                // Must be an ASSERT: building a std::string from a null pointer on the next line
                // would be undefined.
                ASSERT_NE(got, nullptr) << c.name << ", line " << k;
                EXPECT_EQ(std::string(got), c.lines[k]) << c.name << ", line " << k;
            }
        }
        fclose(f);
    }
}

// The result of one parse: entries, messages, and where the stream stands.
struct Parsed {
    bool failed = false;
    // Stays -1 when the parse fails, since the exception skips the assignment; 0 therefore means
    // an accepted archive without files.
    int32_t count = -1;
    std::vector<std::pair<int64_t, std::string>> entries;
    std::string printed;
    long position = -1;
    int32_t level = -1;
};

// Runs open_archive_reader on the bytes with standard output captured. Success and failure both
// pass through the same cleanup, so a test can look at the output, position and level after
// either.
Parsed parse(const std::string& bytes) {
    Parsed r;
    FILE* f = stream_of(bytes);
    // The initial size of 1 is not the entry count: the call sets the arrays to the number of
    // entries, and the count is read from names afterwards (0 for an empty archive).
    Array<const char*> names(1);
    Array<int64_t> sizes(1);
    vorlix_reader* reader = nullptr;
    // The level is a global that the parse changes, so each run starts from the same value.
    compression_level = 5;
    testing::internal::CaptureStdout();
    try {
        reader = open_archive_reader(f, "t.vorlix", "Extracting", names, sizes);
        r.count = names.size();
        // The names are copied into strings here, while the reader and the arrays still exist.
        for (int32_t k = 0; k < r.count; ++k) r.entries.emplace_back(sizes[k], names[k]);
    } catch (const RunEnd& failure) {
        r.failed = true;
        // The exception carries no text because the message has already been printed; tests
        // compare the printed output instead.
        EXPECT_STREQ(failure.message, "");
    }
    r.printed = testing::internal::GetCapturedStdout();
    r.position = ftell(f);
    r.level = compression_level;
    // After a failed open the pointer is still null, and null is what gets passed here.
    vorlix_reader_free(reader);
    fclose(f);
    return r;
}

TEST(ArchiveHeaderParse, ReadsEntriesAndStopsAtCodedStream) {
    const std::string header = "vorlix -3\r\n1234\ta.txt\r\n56\tdocs/b.bin\r\n\x1a";
    const Parsed r = parse(header + "CODED");
    ASSERT_FALSE(r.failed) << r.printed;
    EXPECT_EQ(r.printed, "Extracting 2 file(s) from t.vorlix -3\n");
    EXPECT_EQ(r.level, 3);
    // The stream must stand just past the 0x1A, at offset 39, so that the next byte read is the
    // first of the coded stream.
    EXPECT_EQ(r.position, long(header.size()));
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(r.entries[0], std::make_pair(int64_t(1234), std::string("a.txt")));
    EXPECT_EQ(r.entries[1], std::make_pair(int64_t(56), std::string("docs/b.bin")));
}

// Only the first TAB splits a line; later ones belong to the name, as does a leading space.
// 5000000000 is above 2^32 and would be cut in a 32-bit size.
TEST(ArchiveHeaderParse, NamesKeepSpacesAndLaterTabsAndSizesAre64Bit) {
    const Parsed r = parse("vorlix -0\r\n5000000000\tmy file\twith tab\r\n0\t x\r\n\x1a");
    ASSERT_FALSE(r.failed) << r.printed;
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(r.entries[0], std::make_pair(int64_t(5000000000), std::string("my file\twith tab")));
    EXPECT_EQ(r.entries[1], std::make_pair(int64_t(0), std::string(" x")));
}

TEST(ArchiveHeaderParse, LevelByteThatIsNoDigitGivesFive) {
    // The colon is the character right after '9' in ASCII, so it tests the upper edge of the digit
    // range.
    for (const char* first : {"vorlix -x", "vorlix -", "vorlix -:"}) {
        compression_level = 0;
        const Parsed r = parse(std::string(first) + "\r\n7\tf\r\n\x1a");
        ASSERT_FALSE(r.failed) << first;
        EXPECT_EQ(r.level, 5) << first;
        EXPECT_EQ(r.printed, "Extracting 1 file(s) from t.vorlix -5\n") << first;
    }
    EXPECT_EQ(parse("vorlix -9\r\n\x1a").level, 9);
}

TEST(ArchiveHeaderParse, ZeroFilesIsAcceptedWithCountZero) {
    const Parsed r = parse("vorlix -5\r\n\x1a");
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.printed, "Extracting 0 file(s) from t.vorlix -5\n");
    // 11 bytes of magic line plus the 0x1A.
    EXPECT_EQ(r.position, 12);
}

TEST(ArchiveHeaderParse, BadMagicIsNotAnArchive) {
    // The cases without LF fail even where the text is right, as in "vorlix -5": a line that meets
    // the end of the file is no line.
    const char* cases[] = {"", "VORLIX -5\r\n\x1a", "vorlix-5\r\n\x1a", "vorlix ", "vorlix -5", "\x1a"};
    for (const char* bytes : cases) {
        const Parsed r = parse(bytes);
        EXPECT_TRUE(r.failed) << bytes;
        EXPECT_EQ(r.printed, "t.vorlix: not a vorlix file\n") << bytes;
    }
}

TEST(ArchiveHeaderParse, CorruptedEntryLinesReportTheScanOffset) {
    struct Case {
        std::string bytes;
        std::string message;
    } cases[] = {
        // LF without CR: the CR scan runs into the zeros past the header (H = 22).
        {"vorlix -5\r\n12\ta\n34\tb\n\x1a", "t.vorlix: header corrupted at 22\n"},
        // A line without TAB: the name scan eats the next line and the parse
        // runs short at H = 24.
        {"vorlix -5\r\n12 a\r\n34\tb\r\n\x1a", "t.vorlix: header corrupted at 24\n"},
    };
    for (const Case& c : cases) {
        const Parsed r = parse(c.bytes);
        EXPECT_TRUE(r.failed);
        // Drops the "Extracting" line and compares the rest. Without any newline, npos + 1 wraps
        // to 0 and the whole output is compared.
        EXPECT_EQ(r.printed.substr(r.printed.find('\n') + 1), c.message) << r.printed;
    }
}

// A size field is blanks (as the old parse skipped them), then decimal
// digits up to the TAB, below 2^63; anything else is a corrupted header at
// its first wrong byte.
TEST(ArchiveHeaderParse, SizeThatIsNoPlainDecimalNumberIsCorrupted) {
    const struct {
        std::string field;
        int64_t size;  // -1: corrupted at `offset`
        // Counted from the start of the archive, where the size field begins at 11. In "0x8" the x
        // is at 12. Both overflow cases give 29, the 19th digit (11 + 18), where the value first
        // passes 2^63 - 1.
        int32_t offset;
    } cases[] = {
        {"0", 0, 0},
        {"007", 7, 0},
        {" \v\f5", 5, 0},
        {"9223372036854775807", INT64_MAX, 0},
        {"-5", -1, 11},
        {"+5", -1, 11},
        {"abc8", -1, 11},
        {"0x8", -1, 12},
        {"5 ", -1, 12},
        {"1e3", -1, 12},
        {"", -1, 11},
        {"9223372036854775808", -1, 29},
        {"99999999999999999999", -1, 29},
    };
    for (const auto& c : cases) {
        const Parsed r = parse("vorlix -5\r\n" + c.field + "\tf\r\n\x1a");
        EXPECT_EQ(r.failed, c.size < 0) << c.field << ": " << r.printed;
        if (c.size >= 0) {
            ASSERT_EQ(r.count, 1) << c.field;
            EXPECT_EQ(r.entries[0].first, c.size) << c.field;
        } else {
            // The count is announced before the sizes are judged, so the "Extracting" line comes
            // first even for a bad size.
            EXPECT_EQ(r.printed, "Extracting 1 file(s) from t.vorlix -5\nt.vorlix: header corrupted at " +
                                     std::to_string(c.offset) + "\n")
                << c.field;
        }
    }
    // A broken line structure is reported where the scans run short, before
    // any size is judged.
    const Parsed r = parse("vorlix -5\r\n-1\ta\r\n34 b\r\n\x1a");
    // The "-1" alone would be reported at 11; the missing TAB wins with 24, the length of the
    // whole header (11 + 6 + 6 + 1).
    EXPECT_EQ(r.printed.substr(r.printed.find('\n') + 1), "t.vorlix: header corrupted at 24\n");
}

// A line, or the whole header, past its bound is corrupted where the bound
// was passed; lines within it (CRs counted) are read in full.
TEST(ArchiveHeaderParse, LinesPastTheBoundAreCorrupted) {
    // The 4 bytes taken off are "5", TAB, CR and LF, so the full line is exactly max_header_line
    // bytes long. One more n fails at 65547, which is 11 bytes of magic line plus the bound of
    // 65536.
    const std::string longest(max_header_line - 4, 'n');  // with "5" TAB ... CR LF, the longest line
    const struct {
        std::string bytes;
        std::string message;  // "" when the header is accepted
    } cases[] = {
        {"vorlix -5\r\n5\t" + longest + "\r\n\x1a", ""},
        {"vorlix -5\r\n5\t" + longest + "n\r\n\x1a", "t.vorlix: header corrupted at 65547\n"},
        {"vorlix -5" + std::string(70000, ' ') + "\r\n\x1a", "t.vorlix: header corrupted at 65536\n"},
        {"vorlix -5\r\n" + std::string(65536, '\r') + "\n\x1a", "t.vorlix: header corrupted at 65547\n"},
    };
    for (const auto& c : cases) {
        const Parsed r = parse(c.bytes);
        EXPECT_EQ(r.failed, !c.message.empty()) << r.printed;
        if (!c.message.empty()) {
            // The whole output is compared: a line past the bound ends the parse before any
            // "Extracting" line is printed.
            EXPECT_EQ(r.printed, c.message);
        }
    }
    FILE* f = stream_of("x" + std::string(max_header_line + 10, 'y') + "\nz\n");
    HeaderLine line;
    TrackedString buffer;
    EXPECT_EQ(read_header_line(f, buffer, &line), nullptr);
    EXPECT_EQ(line.end, HeaderLineEnd::TooLong);
    EXPECT_EQ(line.bytes_read, max_header_line);
    // The read stops at the bound, inside the line, and does not skip ahead to its LF.
    EXPECT_EQ(ftell(f), long(max_header_line));
    fclose(f);
}

// 4294967296 is 2^32, which would come back as 0 from a 32-bit size. The test does not rewind
// between writing and reading, so the two calls must see to the stream position themselves.
TEST(ArchiveHeaderParse, SizesReadBackFromWrittenHeader) {
    TrackedString list_text("0\tempty\r\n4294967296\tbig\r\n17\tx y\r\n");
    FILE* f = tmpfile();
    write_archive_header(f, 2, list_text.c_str());
    TrackedArray<int64_t> sizes(3);
    read_sizes_back(f, 3, sizes);
    EXPECT_EQ(sizes[0], 0);
    EXPECT_EQ(sizes[1], int64_t(1) << 32);
    EXPECT_EQ(sizes[2], 17);
    fclose(f);
}

}  // namespace
