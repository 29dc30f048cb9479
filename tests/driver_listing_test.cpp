// SPDX-License-Identifier: LGPL-3.0-or-later
// --list: the entries, the level and the totals of an archive, read from its
// header alone, with the names' control characters escaped; and the archives
// it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver_process.h"

namespace {

using namespace driver_test;

// Runs the built program with --list in a scratch directory and compares standard output, standard
// error and exit status with exact texts. The archives are either packed by the program itself or
// written by hand as header bytes. totals_line builds the expected last line, whose ratio is
// archive size over listed bytes: 5000 against 20000 gives 25.00%. It divides by total, so the
// archive without files spells its line out instead.
std::string totals_line(int files, long total, long archive) {
    char text[160];
    snprintf(text, sizeof text, "%d file(s), %ld bytes, archive %ld bytes, ratio %.2f%%\n", files, total, archive,
             100.0 * double(archive) / double(total));
    return text;
}

TEST(Listing, ShowsEntriesLevelAndTotalsOfARealArchive) {
    ScratchDir dir;
    const std::string odd_name = "esc\x9b" "2J\xc2\x85name";
    write_file(dir / "a.txt", text_bytes(5000));
    write_file(dir / "sub/b.bin", std::string(300, '\x07'));
    write_file(dir / odd_name, "odd");
    write_file(dir / "zero", "");
    RunResult r = run(dir.path, {"-1", "pack", "a.txt", "sub", odd_name, "zero"});
    ASSERT_EQ(r.status, 0) << r.out;
    const long archive_size = long(fs::file_size(dir / "pack.vorlix"));

    r = run(dir.path, {"--list", "pack.vorlix"});
    EXPECT_EQ(r.out,
              "Listing 4 file(s) from pack.vorlix -1\n"
              "        5000 a.txt\n"
              "         300 sub/b.bin\n"
              "           3 esc\\x9b2J\\xc2\\x85name\n"
              "           0 zero\n" +
                  totals_line(4, 5303, archive_size));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Only the header is read: an archive whose coded stream was cut short still
// lists (finding such damage is what extraction or comparison does).
TEST(Listing, ReadsTheHeaderAloneEvenOfADamagedStream) {
    ScratchDir dir;
    write_file(dir / "t.txt", text_bytes(20000));
    ASSERT_EQ(run(dir.path, {"-2", "t.txt"}).status, 0);
    const std::string full = read_file(dir / "t.txt.vorlix");
    // The cut must fall behind the header, which takes 11 + 13 + 1 = 25 bytes here; a cut inside
    // it would be refused as truncated.
    write_file(dir / "cut.vorlix", full.substr(0, full.size() / 2));
    const RunResult r = run(dir.path, {"--list", "cut.vorlix"});
    EXPECT_EQ(r.out, "Listing 1 file(s) from cut.vorlix -2\n       20000 t.txt\n" +
                         totals_line(1, 20000, long(full.size() / 2)));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Time "), std::string::npos);
}

TEST(Listing, RefusesWhatIsNoArchiveOrHasABadHeader) {
    ScratchDir dir;
    write_file(dir / "text", "just some text\n");
    // The entry line ends in LF without CR, so the scan for CR runs to the header's end: 11 + 4 +
    // 1 = 16. The next archive stops inside its second entry, before any 0x1a, and is refused
    // without a "Listing" line.
    write_file(dir / "lf.vorlix", "vorlix -5\r\n3\ta\n\x1a");
    write_file(dir / "cut.vorlix", "vorlix -5\r\n3\ta\r\n4\tb");
    write_file(dir / "empty", "");
    const struct {
        const char* archive;
        std::string out;
        std::string err;
    } cases[] = {
        {"text", "text: not a vorlix file\n", ""},
        {"empty", "empty: not a vorlix file\n", ""},
        {"lf.vorlix", "Listing 1 file(s) from lf.vorlix -5\nlf.vorlix: header corrupted at 16\n", ""},
        {"cut.vorlix", "cut.vorlix: archive truncated in its header\n", ""},
        {"absent.vorlix", "", "absent.vorlix: No such file or directory\n"},
    };
    // Complaints about an archive's content go to standard output, the system's error for a file
    // that cannot be opened to standard error; the status is 1 either way.
    for (const auto& c : cases) {
        const RunResult r = run(dir.path, {"--list", c.archive});
        EXPECT_EQ(r.out, c.out) << c.archive;
        EXPECT_EQ(r.err, c.err) << c.archive;
        EXPECT_EQ(r.status, 1) << c.archive;
    }
}

// A hand-made header: names with control characters are shown escaped, and
// sizes up to 2^63 - 1 each add up to a total that does not wrap.
TEST(Listing, HandMadeHeadersShowEscapedNamesAndTotalsPastTheLargestSize) {
    const std::string largest = "9223372036854775807";
    const struct {
        std::string entries;  // the header's lines after the first
        std::string lines;    // the listing after its first line
    } cases[] = {
        {"5\tesc\x1b[2J\a\tx\x7f\r\n",
         "           5 esc\\x1b[2J\\x07\\x09x\\x7f\n1 file(s), 5 bytes, archive 27 bytes, ratio 540.00%\n"},
        {largest + "\ta\r\n" + largest + "\tb\r\n",
         "9223372036854775807 a\n9223372036854775807 b\n"
         "2 file(s), 18446744073709551614 bytes, archive 58 bytes, ratio 0.00%\n"},
        {largest + "\ta\r\n" + largest + "\tb\r\n" + largest + "\tc\r\n1\td\r\n",
         "9223372036854775807 a\n9223372036854775807 b\n9223372036854775807 c\n           1 d\n"
         "4 file(s), 27670116110564327422 bytes, archive 86 bytes, ratio 0.00%\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        write_file(dir / "h.vorlix", "vorlix -1\r\n" + c.entries + "\x1a");
        const RunResult r = run(dir.path, {"--list", "h.vorlix"});
        const std::string first = r.out.substr(0, r.out.find('\n') + 1);
        EXPECT_EQ(r.out.substr(first.size()), c.lines);
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Listing, ArchiveOfNoFilesHasNoRatio) {
    ScratchDir dir;
    write_file(dir / "z.vorlix", "vorlix -3\r\n\x1a");
    const RunResult r = run(dir.path, {"--list", "z.vorlix"});
    // The 12 bytes are the 11-byte magic line and the 0x1a. With a total of 0 there is nothing to
    // divide by, so a dash stands for the ratio.
    EXPECT_EQ(r.out, "Listing 0 file(s) from z.vorlix -3\n0 file(s), 0 bytes, archive 12 bytes, ratio -\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
