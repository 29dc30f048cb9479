// SPDX-License-Identifier: LGPL-3.0-or-later
// Archives made to hurt the extractor, one group per class of fault: symbolic
// links already in the output directory, header lines past every bound,
// sizes that are no plain numbers, sizes the coded stream cannot hold, files
// written from a stream later found damaged, and runs that end while a file
// is being written. Each must end in a clear message and a non-zero status,
// write nothing outside the output directory, and leave no file announced
// "done" (or "identical" on the next run) that is not what was stored.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "driver_process.h"
#include "sanitized_build.h"

namespace {

using namespace driver_test;

// A stored name whose path meets a link below the output directory is
// neither written nor compared, and its line names the link; nothing outside
// changes.
TEST(ExtractionThroughLinks, NoLinkBelowTheOutputDirectoryIsFollowed) {
    ScratchDir dir;
    write_file(dir / "elsewhere/y", "outside y");
    write_file(dir / "victim.txt", "outside file");
    fs::create_directories(dir / "out/real");
    fs::create_directories(dir / "out/adir");
    fs::create_directory_symlink("../elsewhere", dir / "out/sub");
    fs::create_symlink("../created_through_link", dir / "out/g");  // dangling
    fs::create_symlink("../victim.txt", dir / "out/h");
    fs::create_directory_symlink("../../elsewhere", dir / "out/real/deep");
    const struct {
        std::string name;
        std::string note;
    } cases[] = {
        {"sub/new/x", " (out/sub is a symbolic link)"},
        {"sub/y", " (out/sub is a symbolic link)"},
        {"g", " (out/g is a symbolic link)"},
        {"h", " (out/h is a symbolic link)"},
        {"real/deep/z", " (out/real/deep is a symbolic link)"},
        {"adir", " (not a regular file)"},
    };
    std::vector<StoredFile> stored;
    std::string expected;
    for (const auto& c : cases) {
        stored.push_back({c.name, "12345"});
        expected += "Skipping out/" + c.name + " 5 -> not extracted" + c.note + "\n";
    }
    stored.push_back({"real/ok.txt", "fine"});
    expected += "Extracting out/real/ok.txt 4 -> done\n";
    write_file(dir / "a.vorlix", level0_archive(stored));
    const RunResult r = run(dir.path, {"a.vorlix", "out"});
    EXPECT_EQ(file_lines(r.out), expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir / "out/real/ok.txt"), "fine");
    EXPECT_EQ(names_below(dir / "elsewhere"), (Names{"y"}));
    EXPECT_EQ(read_file(dir / "elsewhere/y"), "outside y");
    EXPECT_EQ(read_file(dir / "victim.txt"), "outside file");
    EXPECT_FALSE(fs::exists(dir / "created_through_link"));
    EXPECT_TRUE(fs::is_symlink(dir / "out/g"));
}

// The output directory itself, and directories above it, may be links.
TEST(ExtractionThroughLinks, OutputDirectoryMayBeALink) {
    ScratchDir dir;
    fs::create_directories(dir / "real_out");
    fs::create_directory_symlink("real_out", dir / "out");
    fs::create_directory_symlink(".", dir / "here");
    write_file(dir / "a.vorlix", level0_archive({{"d/f", "abc"}, {"g", "xyz"}}));
    const RunResult r = run(dir.path, {"a.vorlix", "here/out"});
    EXPECT_EQ(file_lines(r.out),
              "Created directory here/out/d\n"
              "Extracting here/out/d/f 3 -> done\n"
              "Extracting here/out/g 3 -> done\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "real_out/d/f"), "abc");
    EXPECT_EQ(read_file(dir / "real_out/g"), "xyz");
}

// An archive file of `size` bytes that begins with `head` (the rest reads as
// zero bytes and takes no disk space).
void write_sparse(const fs::path& path, const std::string& head, uintmax_t size) {
    write_file(path, head);
    fs::resize_file(path, size);
}

// Header lines past the line bound (one of more than 2^31 bytes used to
// overflow the line buffer) are a corrupted header, found at once.
TEST(HeaderBounds, LineLongerThanAnyRealArchiveHoldsIsACorruptedHeader) {
    const uintmax_t past_2_gib = (uintmax_t(1) << 31) + 16;
    const struct {
        std::string name;
        std::string head;
        uintmax_t size;
        std::string message;
    } cases[] = {
        {"name of 70000 bytes", "vorlix -0\r\n5\t" + std::string(70000, 'n') + "\r\n\x1a", 0,
         "a.vorlix: header corrupted at 65547\n"},
        {"entry line of 2 GiB", "vorlix -0\r\n5\t", past_2_gib, "a.vorlix: header corrupted at 65547\n"},
        {"magic line of 2 GiB", "vorlix -0", past_2_gib, "a.vorlix: header corrupted at 65536\n"},
        {"line of 100000 CRs", "vorlix -0\r\n" + std::string(100000, '\r') + "\n\x1a", 0,
         "a.vorlix: header corrupted at 65547\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_sparse(dir / "a.vorlix", c.head, c.size ? c.size : c.head.size());
        const RunResult r = run_limited(dir.path, {"a.vorlix", "out"}, RunLimits{0, 30});
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// A stored size that is not a plain decimal number below 2^63 was read as 0
// or as a negative size, and the run reported success.
TEST(SizeFields, SizeThatIsNoPlainNumberIsACorruptedHeader) {
    const struct {
        std::string field;
        int offset;
    } cases[] = {{"-5", 11}, {"abc8", 11}, {"0x8", 12}, {"9223372036854775808", 29}, {"", 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ScratchDir dir;
        write_file(dir / "a.vorlix", "vorlix -0\r\n" + c.field + "\tf\r\n\x1a" + plain_segment("12345678"));
        const RunResult r = run(dir.path, {"a.vorlix", "out"});
        EXPECT_EQ(r.out, "Extracting 1 file(s) from a.vorlix -0\na.vorlix: header corrupted at " +
                             std::to_string(c.offset) + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// The largest progress number on the console, 0 if none.
long last_progress(const std::string& out) {
    long last = 0;
    const std::regex number(" ([0-9]+)\b{12}");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), number); it != std::sregex_iterator(); ++it)
        last = std::max(last, std::stol((*it)[1].str()));
    return last;
}

// Sizes the coded stream cannot hold: a size past the bound is refused
// before any byte is decoded; one below it stops as soon as the rest of the
// file can no longer fit, long before the coded stream is used up (it used to
// go on for minutes, writing megabytes of invented bytes).
TEST(DecompressionBombs, SizesTheCodedStreamCannotHoldAreRefusedOrStoppedEarly) {
    const struct {
        int level;
        std::string size;
        std::string stream;
        long progress_at_most;
    } cases[] = {
        {1, "1099511627776", std::string(4096, '\0'), 0},
        {5, "1099511627776", std::string(4096, '\0'), 0},
        // 6000 coded bytes hold at most (6000 + 3) * 2840 segment-stream bytes,
        // 5 of them the segment header.
        {1, "17048517", std::string(6000, '\0'), 0},
        {1, "17048516", std::string(6000, '\0'), 8192},
        {0, "1000", plain_segment(std::string(500, 'z')), 0},
        {1, "8000000", std::string(3000, '\0'), 400000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", " + c.size + " bytes stored");
        ScratchDir dir;
        const std::string header = "vorlix -" + std::to_string(c.level) + "\r\n" + c.size + "\tbomb\r\n\x1a";
        write_file(dir / "a.vorlix", header + c.stream);
        const RunResult r = run_limited(dir.path, {"a.vorlix", "out"}, RunLimits{0, 60});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.ends_with("a.vorlix: archive truncated or damaged, first file affected: out/bomb\n"))
            << r.out;
        if (c.progress_at_most == 0) {
            EXPECT_NE(r.out.find("Skipping out/bomb " + c.size +
                                 " -> not extracted (more than the rest of the archive can hold)\n"),
                      std::string::npos)
                << r.out;
            EXPECT_FALSE(fs::exists(dir / "out"));
        } else {
            EXPECT_LE(last_progress(r.out), c.progress_at_most);
            EXPECT_FALSE(fs::exists(dir / "out/bomb"));
        }
    }
}

// Three 100-byte files stored at level 0, with sizes in the header changed:
// whatever came out of the damaged stream is taken back, and a second run
// (which finds the files of the first) calls none of it identical.
TEST(FilesAfterDamage, FilesFromTheDamagedPartAreRemovedOrReportedNotVerified) {
    const std::string a = text_bytes(100, 'a'), b = text_bytes(100, 'b'), c = text_bytes(100, 'c');
    const auto archive = [&](int size_a, int size_c) {
        return "vorlix -0\r\n" + std::to_string(size_a) + "\ta\r\n100\tb\r\n" + std::to_string(size_c) + "\tc\r\n\x1a" +
               plain_segment(a) + plain_segment(b) + plain_segment(c);
    };
    const std::string removed = ": it came from the damaged part of the archive\n";
    const std::string misplaced =
        "Skipping out/b 100 -> not extracted (the stored sizes do not fit the coded stream)\n";
    const std::string mismatch = "a.vorlix: damaged archive: stored sizes do not fit the coded stream at out/b\n";
    const std::string left_over = "a.vorlix: damaged archive: bytes left over after the last file\n";
    const std::string same_a = "Comparing out/a 100 -> identical\n";
    const std::string same_b = "Comparing out/b 100 -> identical\n";
    const std::string not_verified = "out/c: not verified: it was compared with the damaged part of the archive\n";
    // a and b came out before the damage showed, and nothing proves them.
    const std::string unproven = "out/a: not verified: the archive is damaged and holds no checksum of it\n"
                                 "out/b: not verified: the archive is damaged and holds no checksum of it\n";
    const struct {
        std::string name;
        std::string archive;
        bool c_there;  // out/c holds c's first 99 bytes before the first run
        std::string first_run, second_run;
    } cases[] = {
        {"a one byte longer, so b's data does not start a segment", archive(101, 100), false,
         "Created directory out\nExtracting out/a 101 -> done\n" + misplaced + "Removed out/a" + removed +
             mismatch,
         "Extracting out/a 101 -> done\n" + misplaced + "Removed out/a" + removed + mismatch},
        {"c one byte shorter, so a byte is left over", archive(100, 99), false,
         "Created directory out\nExtracting out/a 100 -> done\nExtracting out/b 100 -> done\n"
         "Extracting out/c 99 -> done\n" + unproven + "Removed out/c" + removed + left_over,
         same_a + same_b + "Extracting out/c 99 -> done\n" + unproven + "Removed out/c" + removed + left_over},
        {"the same with c already there", archive(100, 99), true,
         "Extracting out/a 100 -> done\nExtracting out/b 100 -> done\n"
         "Comparing out/c 99 -> identical\n" + unproven + not_verified + left_over,
         same_a + same_b + "Comparing out/c 99 -> identical\n" + unproven + not_verified + left_over},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ScratchDir dir;
        write_file(dir / "a.vorlix", k.archive);
        if (k.c_there) write_file(dir / "out/c", c.substr(0, 99));
        for (const std::string& lines : {k.first_run, k.second_run}) {
            const RunResult r = run(dir.path, {"a.vorlix", "out"});
            EXPECT_EQ(file_lines(r.out), lines);
            EXPECT_EQ(r.status, 1);
        }
        EXPECT_EQ(fs::exists(dir / "out/c"), k.c_there);
    }
}

// A file written before the damage showed is removed only where it is still
// the file the run created, found from the output directory the run opened:
// what was moved or put in its place meanwhile (the output directory renamed
// and a link put there, the file replaced, a directory on the way swapped
// for a link) is left alone and reported.
TEST(FilesAfterDamage, OnlyTheFileTheRunCreatedIsRemoved) {
    const std::string a = text_bytes(100, 'a'), b = text_bytes(100, 'b');
    const std::string theirs = "a file the run never wrote\n";
    const struct {
        std::string name;
        std::string stored;  // the first file's stored name, below out/
        std::function<void(const ScratchDir&)> change;
        std::string removal_line;
        Names out, elsewhere;  // what is left in out/ (moved/ once renamed) and in elsewhere/
    } cases[] = {
        {"output directory renamed and a link put in its place", "a",
         [](const ScratchDir& d) {
             fs::rename(d / "out", d / "moved");
             fs::create_directory_symlink("elsewhere", d / "out");
         },
         "Removed out/a: it came from the damaged part of the archive\n", {}, {"a"}},
        {"file replaced by another", "a",
         [&](const ScratchDir& d) {
             write_file(d / "out/a.new", theirs);
             fs::rename(d / "out/a.new", d / "out/a");
         },
         "out/a: file seems to have been moved, not removing\n", {"a"}, {"a"}},
        // Made after a pause, so that its change time differs from the
        // run's file even where it gets the same inode number.
        {"file removed and another made at its name", "a",
         [&](const ScratchDir& d) {
             usleep(20000);
             fs::remove(d / "out/a");
             write_file(d / "out/a", theirs);
         },
         "out/a: file seems to have been moved, not removing\n", {"a"}, {"a"}},
        {"file renamed", "a", [](const ScratchDir& d) { fs::rename(d / "out/a", d / "out/a.old"); },
         "out/a: file seems to have been moved, not removing\n", {"a.old"}, {"a"}},
        {"directory on the way swapped for a link", "sub/a",
         [](const ScratchDir& d) {
             fs::rename(d / "out/sub", d / "out/sub.old");
             fs::create_directory_symlink("../elsewhere", d / "out/sub");
         },
         "out/sub/a: file seems to have been moved, not removing\n", {"sub", "sub.old"}, {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // The first file is one byte longer than stored: the second's data
        // does not start a segment, which shows after the first is written.
        write_file(dir / "a.vorlix", "vorlix -0\r\n99\t" + c.stored + "\r\n100\tb\r\n\x1a" +
                                         plain_segment(a) + plain_segment(b));
        write_file(dir / "elsewhere/a", theirs);
        const std::string created = c.stored == "a" ? "Created directory out\n"
                                                    : "Created directory out\nCreated directory out/sub\n";
        // The program stops at the line of the first file, once written.
        const std::string before = "Extracting 2 file(s) from a.vorlix -0\n" + created;
        const RunResult r = run_and_change_midway(
            dir.path, {"a.vorlix", "out"}, [&] { return fs::exists(dir / ("out/" + c.stored)); },
            [&](pid_t) { c.change(dir); }, true, before.size());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, before + "Extracting out/" + c.stored + " 99 -> done\n" +
                             "Skipping out/b 100 -> not extracted (the stored sizes do not fit the coded stream)\n" +
                             c.removal_line +
                             "a.vorlix: damaged archive: stored sizes do not fit the coded stream at out/b\n");
        EXPECT_EQ(names_in(c.name.starts_with("output") ? dir / "moved" : dir / "out"), c.out);
        EXPECT_EQ(names_in(dir / "elsewhere"), c.elsewhere);
        EXPECT_EQ(read_file(dir / "elsewhere/a"), theirs);
        if (c.stored == "sub/a") {
            EXPECT_EQ(names_in(dir / "out/sub.old"), Names{"a"});
        }
    }
}

// A run that ends while a file is being written (a signal, Out of memory)
// removes that file; the files completed before it stay.
TEST(InterruptedExtraction, FileBeingWrittenIsRemoved) {
    ScratchDir source;
    write_file(source / "first.txt", "complete before the interrupt\n");
    // Level 1 decodes about a quarter of a megabyte a second: the signal
    // comes while big.bin is being written.
    write_file(source / "big.bin", text_bytes(512 << 10));
    ASSERT_EQ(run(source.path, {"-1", "pack", "first.txt", "big.bin"}).status, 0);
    // The signals that end a process by default, the two that dump core
    // with no core file left in the directory.
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
                              SIGPROF}) {
        SCOPED_TRACE(signal_number);
        ScratchDir dir;
        fs::copy_file(source / "pack.vorlix", dir / "pack.vorlix");
        const fs::path big = dir / "out/big.bin";
        const RunResult r = run_and_change_midway(
            dir.path, {"pack.vorlix", "out"}, [&] { return fs::exists(big); },
            [&](pid_t child) { kill(child, signal_number); });
        EXPECT_EQ(r.status, -signal_number) << r.out;
        EXPECT_EQ(names_below(dir / "out"), (Names{"first.txt"}));
    }
}

TEST(InterruptedExtraction, OutOfMemoryRemovesTheFileBeingWritten) {
#ifdef VORLIX_TEST_SANITIZED
    GTEST_SKIP() << "the address sanitizer cannot run under an address space limit";
#endif
    ScratchDir dir;
    write_file(dir / "t.txt", text_bytes(3000));
    ASSERT_EQ(run(dir.path, {"-5", "pack", "t.txt"}).status, 0);
    // Level 5 needs about 280 MB; the header and the byte history fit in 150.
    const RunResult r = run_limited(dir.path, {"pack.vorlix", "out"}, RunLimits{0, 0, 150L << 20});
    EXPECT_EQ(file_lines(r.out), "Created directory out\nExtracting out/t.txt 3000 -> not extracted\nOut of memory\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(names_below(dir / "out"), Names{});
}

}  // namespace
