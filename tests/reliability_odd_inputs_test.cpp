// SPDX-License-Identifier: LGPL-3.0-or-later
// Odd inputs to compression and odd names on the console, one group per class
// of fault: files whose reading gives other than their size, arguments that
// end in "..", arguments that give the same stored name, names with control
// characters, and the small mismatches of messages and progress. Each must
// end in a clear message naming the path and a non-zero status where the run
// did not do what was asked, and never in an archive that cannot be
// extracted as it was reported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver_process.h"

namespace {

using namespace driver_test;

// The header of an archive: the bytes up to and with the 0x1A.
std::string header_of(const fs::path& archive) {
    const std::string bytes = read_file(archive);
    return bytes.substr(0, bytes.find('\x1a') + 1);
}

// Pseudo-files report a size (0 under /proc, 4096 under /sys) that is not
// their length; they used to be stored empty or padded with 0xFF, and the run
// reported success.
TEST(ShortReads, FileWhoseReadingIsNotItsSizeFailsTheRun) {
    const struct {
        const char* path;
        const char* message;
    } cases[] = {
        {"/proc/version", ": holds more than its 0 bytes"},
        {"/sys/devices/system/cpu/online", ": reading ended after "},
        {"/sys/kernel/mm/transparent_hugepage/enabled", ": reading ended after "},
    };
    int tried = 0;
    for (const auto& c : cases) {
        std::error_code error;
        const uintmax_t size = fs::file_size(c.path, error);
        if (error || read_file(c.path).size() == size) continue;
        ++tried;
        SCOPED_TRACE(c.path);
        ScratchDir dir;
        const RunResult r = run(dir.path, {"-0", "pack", c.path});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.path + std::string(" ") + std::to_string(size) + " -> not archived\n" + c.path +
                             c.message),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(r.out.ends_with("; a file whose size is not its length (as under /proc and /sys) cannot be "
                                    "archived\n"))
            << r.out;
        EXPECT_EQ(names_in(dir.path), Names{});
    }
    if (tried == 0) GTEST_SKIP() << "no pseudo-file here whose size is not its length";
}

// An argument that ends in ".." is archived under the name of the directory
// it means; its stored names used to begin with "../", which extraction
// refuses.
TEST(ParentArguments, DirectoryNamedByDotDotIsStoredUnderItsOwnName) {
    ScratchDir dir;
    write_file(dir / "work/f.txt", "f");
    write_file(dir / "work/inner/g.txt", "gg");
    write_file(dir / "other/deep/h.txt", "hhh");
    fs::create_directory_symlink("../other/deep", dir / "work/link");
    const struct {
        std::string cwd, argument;
        std::vector<std::string> stored;  // sorted
    } cases[] = {
        {"work/inner", "..", {"work/f.txt", "work/inner/g.txt", "work/link/h.txt"}},
        {"work", "inner/..", {"work/f.txt", "work/inner/g.txt", "work/link/h.txt"}},
        {"work", "link/..", {"other/deep/h.txt"}},
        {"work", "link/../", {"other/deep/h.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cwd + ": " + c.argument);
        ScratchDir out;
        const RunResult r = run(dir / c.cwd, {"-0", (out / "pack").string(), c.argument});
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string header = header_of(out / "pack.vorlix");
        std::vector<std::string> stored;
        for (size_t at = header.find('\t'); at != std::string::npos; at = header.find('\t', at + 1))
            stored.push_back(header.substr(at + 1, header.find('\r', at) - at - 1));
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, c.stored) << header;
        const RunResult x = run(out.path, {"pack.vorlix", "x"});
        EXPECT_EQ(x.status, 0) << x.out;
        for (const std::string& name : c.stored) EXPECT_TRUE(fs::is_regular_file(out / "x" / name)) << name;
    }
}

// Arguments whose stored names coincide: the first is kept; a different file
// is reported with both paths and fails the run, the same file reached again
// is stored once with a note. Both used to be stored, and extraction could
// only ever write the first.
TEST(DuplicateNames, LaterEntriesWithAStoredNameAlreadyTakenAreLeftOut) {
    ScratchDir dir;
    write_file(dir / "a/x.txt", "from a");
    write_file(dir / "b/x.txt", "from b, longer");
    write_file(dir / "sub/b", "bee");
    write_file(dir / "d/f", "eff");
    const struct {
        std::vector<std::string> inputs;
        std::string message;
        int status;
        std::string header;
    } cases[] = {
        {{"a/x.txt", "b/x.txt"}, "b/x.txt: stored name x.txt is taken by a/x.txt, skipping...\n", 1,
         "vorlix -0\r\n6\tx.txt\r\n\x1a"},
        {{"sub/../sub/b", "./sub/b"}, "./sub/b: same file as sub/../sub/b, stored once\n", 0, "vorlix -0\r\n3\tb\r\n\x1a"},
        {{"d", "d"}, "d/f: same file as d/f, stored once\n", 0, "vorlix -0\r\n3\td/f\r\n\x1a"},
        {{"a/x.txt", "d", "b/x.txt", "a/x.txt"},
         "b/x.txt: stored name x.txt is taken by a/x.txt, skipping...\n"
         "a/x.txt: same file as a/x.txt, stored once\n",
         1, "vorlix -0\r\n6\tx.txt\r\n3\td/f\r\n\x1a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputs[0] + " " + c.inputs[1]);
        std::vector<std::string> args = {"-0", "pack"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        fs::remove(dir / "pack.vorlix");
        const RunResult r = run(dir.path, args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_TRUE(r.out.starts_with(c.message)) << r.out;
        EXPECT_EQ(header_of(dir / "pack.vorlix"), c.header);
    }
}

// Names with terminal control characters are shown escaped in every console
// line (both streams). A name with a control character below 0x20 (or 0x7F)
// is never stored: it is refused when compressing and when extracting a
// hand-made archive; C1 controls (0x9B, U+009B) are stored and extracted
// unchanged.
TEST(PrintedNames, ControlCharactersInNamesAreShownEscaped) {
    ScratchDir dir;
    const std::string raw = "e\x1b[2Jvil\a\b.txt", shown = "e\\x1b[2Jvil\\x07\\x08.txt";
    const std::string c1 = "csi\x9b" "2J\xc2\x9b" "2J.txt", c1_shown = "csi\\x9b2J\\xc2\\x9b2J.txt";
    write_file(dir / "in" / raw, "payload");
    write_file(dir / "in" / c1, "c1 payload");
    RunResult r = run(dir / "in", {"-0", "../pack", raw, c1});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(r.out.starts_with(shown + ": name cannot be stored, skipping...\n"
                                  "Creating archive ../pack.vorlix with 1 file(s)...\n" + c1_shown + " 10 -> "))
        << r.out;
    EXPECT_EQ(header_of(dir / "pack.vorlix"), "vorlix -0\r\n10\t" + c1 + "\r\n\x1a");

    write_file(dir / "out/blocker\x9b", "a file where a directory is needed");
    write_file(dir / "odd.vorlix", level0_archive({{"d\x1b]0;t\x07/f", "x"}, {"blocker\x9b/f", "y"}}));
    for (const char* archive : {"pack.vorlix", "odd.vorlix"}) {
        r = run(dir.path, {archive, "out"});
        for (const std::string& text : {r.out, r.err})
            EXPECT_EQ(text.find_first_of("\x1b\x07\x9b"), std::string::npos) << archive << ": " << text;
    }
    EXPECT_EQ(read_file(dir / "out" / c1), "c1 payload");
    EXPECT_EQ(names_in(dir / "out"), (Names{"blocker\x9b", c1}));
    EXPECT_NE(r.out.find("Skipping out/d\\x1b]0;t\\x07/f 1 -> not extracted (a control character in the name)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "out/blocker\\x9b/f: Not a directory\n");
}

// A special file gets one message saying what it is (it used to get a second,
// "not found"); no progress number follows a "differ at" line, which used to
// leave them at the start of the next line.
TEST(SmallMismatches, OneMessagePerSpecialFileAndNoProgressAfterADifference) {
    ScratchDir dir;
    mkfifo((dir / "fifo").c_str(), 0644);
    write_file(dir / "a", "a");
    RunResult r = run(dir.path, {"-0", "pack", "a", "fifo", "/dev/null"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.starts_with("fifo: not a regular file (a FIFO), skipping...\n"
                                  "/dev/null: not a regular file (a character device), skipping...\n"
                                  "Creating archive pack.vorlix with 1 file(s)...\n"))
        << r.out;

    const std::string stored = text_bytes(20000);
    std::string on_disk = stored;
    on_disk[10] = '#';
    write_file(dir / "out/f", on_disk);
    write_file(dir / "out/g", "g");
    write_file(dir / "x.vorlix", level0_archive({{"f", stored}, {"g", "g"}}));
    r = run(dir.path, {"x.vorlix", "out"});
    EXPECT_EQ(file_lines(r.out), "Comparing out/f 20000 -> differ at 10: file=35 archive=" +
                                     std::to_string(int(uint8_t(stored[10]))) +
                                     "\nComparing out/g 1 -> identical\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
