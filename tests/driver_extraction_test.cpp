// SPDX-License-Identifier: LGPL-3.0-or-later
// Extraction and comparison through the program: the per-file messages,
// created directories, progress, stored names that are refused, outputs that
// cannot be written, and the coded stream kept in step throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver_process.h"

namespace {

using namespace driver_test;

// Extracts `files` from a hand-made level-0 archive into dir/out.
RunResult extract(const ScratchDir& dir, const std::vector<StoredFile>& files, long file_size_limit = 0) {
    // Each call overwrites a.vorlix but leaves out alone, so whatever a test has already put under
    // out decides whether an entry is compared or created.
    write_file(dir / "a.vorlix", level0_archive(files));
    return run(dir.path, {"a.vorlix", "out"}, file_size_limit);
}

// Comparison is chosen because the targets already exist. The stored and on-disk lists hold the
// same names in the same order, and only the bytes differ.
TEST(Comparison, ExistingFilesAreComparedAndNeverChanged) {
    ScratchDir dir;
    const std::vector<StoredFile> stored = {
        {"same.txt", "identical bytes"}, {"diff.txt", "abcdefgh"}, {"short.txt", "0123456789"},
        {"long.txt", "0123"},            {"empty", ""},            {"empty_vs_full", ""},
        {"last.txt", "last one"},
    };
    const std::vector<StoredFile> on_disk = {
        {"same.txt", "identical bytes"}, {"diff.txt", "abcXefYh"}, {"short.txt", "0123"},
        {"long.txt", "0123+"},           {"empty", ""},            {"empty_vs_full", "x"},
        {"last.txt", "last one"},
    };
    // These writes also bring out into being, which is why no "Created directory" line is expected
    // below.
    for (const StoredFile& f : on_disk) write_file(dir / ("out/" + f.name), f.bytes);
    const RunResult r = extract(dir, stored);
    // Offsets count from 0 and bytes print as decimal codes. For diff.txt the first mismatch is at
    // 3, X (88) against d (100), and the later one at 6 is not reported. short.txt ends after four
    // bytes, so the file side shows -1 against the character 4 (52). long.txt matches all four
    // stored bytes and has one left over.
    EXPECT_EQ(file_lines(r.out),
              "Comparing out/same.txt 15 -> identical\n"
              "Comparing out/diff.txt 8 -> differ at 3: file=88 archive=100\n"
              "Comparing out/short.txt 10 -> differ at 4: file=-1 archive=52\n"
              "Comparing out/long.txt 4 -> file is longer\n"
              "Comparing out/empty 0 -> identical\n"
              "Comparing out/empty_vs_full 0 -> file is longer\n"
              "Comparing out/last.txt 8 -> identical\n");
    // A single mismatch is enough for status 1, even though the last file compares as identical.
    EXPECT_EQ(r.status, 1);
    // Checked against the on-disk bytes, not the stored ones: a differing file must keep its own
    // content.
    for (const StoredFile& f : on_disk) EXPECT_EQ(read_file(dir / ("out/" + f.name)), f.bytes) << f.name;
}

TEST(Comparison, AllIdenticalIsSuccess) {
    ScratchDir dir;
    const std::vector<StoredFile> stored = {{"a", "1"}, {"d/b", text_bytes(9000)}};
    for (const StoredFile& f : stored) write_file(dir / ("out/" + f.name), f.bytes);
    const RunResult r = extract(dir, stored);
    EXPECT_EQ(r.status, 0) << r.out;
    // Searches the whole output, so neither a directory nor a file may be reported as newly made
    // when everything is already there.
    EXPECT_EQ(r.out.find("Created"), std::string::npos);
    EXPECT_EQ(r.out.find("Extracting out"), std::string::npos);
}

TEST(Extraction, CreatesMissingDirectoriesAndEmptyFiles) {
    ScratchDir dir;
    const std::vector<StoredFile> stored = {
        {"docs/sub/b.txt", "bee"}, {"docs/sub/c.txt", "sea"}, {"zero", ""}, {"docs/x/zero", ""}};
    const RunResult r = extract(dir, stored);
    // A directory is announced just before the first file that needs it, parents first. c.txt adds
    // no line because docs/sub exists by then, and docs/x appears only after zero has been
    // extracted.
    EXPECT_EQ(file_lines(r.out),
              "Created directory out\n"
              "Created directory out/docs\n"
              "Created directory out/docs/sub\n"
              "Extracting out/docs/sub/b.txt 3 -> done\n"
              "Extracting out/docs/sub/c.txt 3 -> done\n"
              "Extracting out/zero 0 -> done\n"
              "Created directory out/docs/x\n"
              "Extracting out/docs/x/zero 0 -> done\n");
    EXPECT_EQ(r.status, 0);
    for (const StoredFile& f : stored) EXPECT_EQ(read_file(dir / ("out/" + f.name)), f.bytes) << f.name;
    // An empty string compares equal to an empty file's content, so this confirms separately that
    // a zero-length entry leaves a real file.
    EXPECT_TRUE(fs::is_regular_file(dir / "out/zero"));
}

// Standard output is a pipe here: no progress counters, only each line's
// start and closing word.
TEST(Extraction, LogLinesHoldNoProgressCounters) {
    ScratchDir dir;
    // The sizes are exactly 4096, one byte more, and one byte more than twice 4096.
    const RunResult r = extract(dir, {{"p4096", text_bytes(4096)}, {"p4097", text_bytes(4097)}, {"p8193", text_bytes(8193)}});
    EXPECT_EQ(file_lines(r.out),
              "Created directory out\n"
              "Extracting out/p4096 4096 -> done\n"
              "Extracting out/p4097 4097 -> done\n"
              "Extracting out/p8193 8193 -> done\n");
    EXPECT_EQ(read_file(dir / "out/p8193"), text_bytes(8193));
}

TEST(Extraction, TruncatedLevel0ArchiveIsReportedNotExtracted) {
    ScratchDir dir;
    const std::string full = level0_archive({{"t", "0123456789"}});
    // Cutting six bytes off the end leaves the name and size readable, so the messages can still
    // give out/t and 10.
    write_file(dir / "a.vorlix", full.substr(0, full.size() - 6));
    const RunResult r = run(dir.path, {"a.vorlix", "out"});
    // Refused before decoding: the 15 bytes of its segment are not there.
    EXPECT_NE(r.out.find("Skipping out/t 10 -> not extracted (more than the rest of the archive can hold)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("a.vorlix: archive truncated or damaged, first file affected: out/t"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("done"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST(StoredNames, NamesLeadingOutsideAreSkippedAndTheStreamStaysInStep) {
    ScratchDir dir;
    // An absolute path to the same file that the ../ names reach from out, so one existence check
    // at the end covers them all.
    const std::string outside = (dir / "outside.txt").string();
    const std::vector<StoredFile> stored = {
        {"../outside.txt", "evil1"}, {outside, "evil2"},           {"C:drive.txt", "evil3"},
        {"a/../../outside.txt", "evil4"}, {"a\\..\\..\\outside.txt", "evil5"}, {"..", "evil6"},
        {"ok.txt", "good bytes"},
    };
    const RunResult r = extract(dir, stored);
    std::string expected;
    // Stops before the last entry, the only acceptable name. Every refused entry holds five bytes,
    // hence the fixed 5 in the line.
    for (size_t k = 0; k + 1 < stored.size(); ++k) {
        std::string shown;  // a backslash is shown doubled
        for (char ch : stored[k].name) shown += ch == '\\' ? std::string(2, ch) : std::string(1, ch);
        expected += "Skipping out/" + shown + " 5 -> not extracted\n";
    }
    // The directory line comes after all the skips: a refused name creates nothing, not even out
    // itself.
    expected += "Created directory out\nExtracting out/ok.txt 10 -> done\n";
    EXPECT_EQ(file_lines(r.out), expected);
    // A refused name is reported on standard output only; standard error stays empty.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir / "out/ok.txt"), "good bytes");
    EXPECT_FALSE(fs::exists(dir / "outside.txt"));
    // Nothing but the good file was created anywhere in the scratch area.
    std::vector<std::string> created;
    for (const auto& e : fs::recursive_directory_iterator(dir.path)) created.push_back(e.path().string());
    // Directory iteration has no guaranteed order, so the paths are sorted before the comparison.
    std::sort(created.begin(), created.end());
    EXPECT_EQ(created, (std::vector<std::string>{(dir / "a.vorlix").string(), (dir / "out").string(),
                                                 (dir / "out/ok.txt").string()}));
}

// Names the compressor never stores (a control character below 0x20, or
// 0x7F) are refused with a reason, their bytes decoded and dropped; nothing
// of them is created, and the entries after them come out right.
TEST(StoredNames, NamesWithControlCharactersAreSkippedAndTheStreamStaysInStep) {
    // The shown form is \x and two lowercase hex digits, so a tab (9) becomes \x09. In a new case,
    // split the literal if a hex digit follows a \x escape, or the compiler takes it into the
    // escape.
    const struct {
        std::string name, shown;
    } cases[] = {
        {"tab\tname", "tab\\x09name"},
        {"esc\x1b[2J", "esc\\x1b[2J"},
        {"del\x7f", "del\\x7f"},
        {"unit\x1f", "unit\\x1f"},
        {"dir\x01/f", "dir\\x01/f"},
        {"d/bell\a", "d/bell\\x07"},
    };
    ScratchDir dir;
    std::vector<StoredFile> stored;
    std::string expected;
    for (const auto& c : cases) {
        stored.push_back({c.name, "evil"});
        expected += "Skipping out/" + c.shown + " 4 -> not extracted (a control character in the name)\n";
    }
    // Placed last on purpose: its bytes come out right only if those of every refused entry were
    // consumed exactly.
    stored.push_back({"ok.txt", "good bytes"});
    expected += "Created directory out\nExtracting out/ok.txt 10 -> done\n";
    const RunResult r = extract(dir, stored);
    EXPECT_EQ(file_lines(r.out), expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(names_below(dir.path), (Names{"a.vorlix", "out", "out/ok.txt"}));
    EXPECT_EQ(read_file(dir / "out/ok.txt"), "good bytes");
}

TEST(Extraction, OutputThatCannotBeCreatedIsSkipped) {
    ScratchDir dir;
    // A regular file named blocker makes it impossible to create blocker/x.txt beneath it,
    // whatever the user's permissions.
    write_file(dir / "out/blocker", "a file where a directory is needed");
    const RunResult r = extract(dir, {{"blocker/x.txt", "12345"}, {"fine.txt", "ok"}});
    EXPECT_EQ(file_lines(r.out),
              "Skipping out/blocker/x.txt 5 -> not extracted\n"
              "Extracting out/fine.txt 2 -> done\n");
    // Here the system's reason goes to standard error, while the skip line on standard output
    // carries none.
    EXPECT_EQ(r.err, "out/blocker/x.txt: Not a directory\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir / "out/fine.txt"), "ok");
}

TEST(Extraction, WriteErrorCountsAsNotExtractedAndDecodingGoesOn) {
    ScratchDir dir;
    // Made beforehand so that the first line is big.txt's own and the prefix check below holds.
    fs::create_directories(dir / "out");
    const std::string big = text_bytes(70000, 'b');
    // The archive is written before the limit applies; extraction then
    // cannot write past 20000 bytes.
    write_file(dir / "a.vorlix", level0_archive({{"big.txt", big}, {"small.txt", "small"}}));
    const RunResult r = run(dir.path, {"a.vorlix", "out"}, 20000);
    const std::string lines = file_lines(r.out);
    // Only the start and the ending of the big file's line are checked; what may stand between
    // them is left open.
    EXPECT_TRUE(lines.starts_with("Extracting out/big.txt 70000 -> ")) << lines;
    EXPECT_NE(lines.find("not extracted\nExtracting out/small.txt 5 -> done\n"), std::string::npos) << lines;
    // Rules out big.txt closing with "done" although its 70000 bytes cannot fit under the 20000
    // limit.
    EXPECT_EQ(lines.find("done\nExtracting out/small"), std::string::npos) << lines;
    EXPECT_EQ(r.err, "out/big.txt: File too large\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir / "out/small.txt"), "small");
}

}  // namespace
