// SPDX-License-Identifier: LGPL-3.0-or-later
// Compressing never destroys a good archive and never leaves a half one that
// looks complete: the new archive is written beside its final name and moved
// there only when the run succeeded; inputs that change size while they are
// compressed fail the run.
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "driver_process.h"

namespace {

using namespace driver_test;

// An archive made by the program of one small file, to stand for a good
// earlier archive.
std::string earlier_archive() {
    ScratchDir dir;
    write_file(dir / "old.txt", "the earlier archive's only file\n");
    EXPECT_EQ(run(dir.path, {"-0", "old", "old.txt"}).status, 0);
    return read_file(dir / "old.vorlix");
}

TEST(SafeCompression, FailedWriteKeepsTheEarlierArchiveAndLeavesNoPartialFile) {
    const std::string earlier = earlier_archive();
    // The limit passes the block's temporary stream (3995 bytes) but not the
    // archive, or not even its header.
    const struct {
        const char* level;
        long limit;
    } cases[] = {{"-0", 4000}, {"-1", 10}};
    for (const auto& c : cases) {
        ScratchDir dir;
        write_file(dir / "t.txt", text_bytes(3990));
        write_file(dir / "pack.vorlix", earlier);
        const RunResult r = run(dir.path, {c.level, "pack", "t.txt"}, c.limit);
        EXPECT_EQ(r.status, 1) << c.level;
        EXPECT_EQ(r.err, "pack.vorlix: File too large\n") << c.level;
        EXPECT_EQ(read_file(dir / "pack.vorlix"), earlier) << c.level;
        EXPECT_EQ(names_in(dir.path), (Names{"pack.vorlix", "t.txt"})) << c.level;
    }
}

// The archive's writes are checked as the coding goes: past a file size
// limit (standing in for a full disk) the run stops in the block that met
// it, with the system's message, instead of reading every input to the end.
TEST(SafeCompression, FullDiskStopsTheRunWithinTheBlockThatMetIt) {
    const std::string earlier = earlier_archive();
    const struct {
        const char* level;
        int files;
        size_t size;
        long limit;
        int first_failing;  // the file whose line the message ends
        long most_progress;  // bytes of it coded before the stop, at most
    } cases[] = {
        // Level 0 codes blocks of 4 MiB: the first one passes the limit.
        {"-0", 1, size_t(12) << 20, 1 << 20, 0, 4 << 20},
        // Level 1: each file one block whose temporary stream fits the
        // limit; the archive passes it in the second file.
        {"-1", 5, 256 << 10, 400 << 10, 1, 256 << 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        ScratchDir dir;
        std::vector<std::string> args = {c.level, "pack"};
        uint32_t x = 7;
        for (int i = 0; i < c.files; ++i) {
            std::string bytes(c.size, 0);
            for (char& b : bytes) {
                x = x * 1103515245u + 12345u;
                b = char(x >> 23);
            }
            write_file(dir / ("f" + std::to_string(i)), bytes);
            args.push_back("f" + std::to_string(i));
        }
        write_file(dir / "pack.vorlix", earlier);
        const RunResult r = run(dir.path, args, c.limit);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pack.vorlix: File too large\n");
        // The failing file's line ends without a coded size, and no later
        // file began.
        const std::string failing = "\nf" + std::to_string(c.first_failing) + " " + std::to_string(c.size) + " -> ";
        const size_t at = r.out.find(failing);
        ASSERT_NE(at, std::string::npos) << r.out;
        const std::string rest = r.out.substr(at + failing.size());
        EXPECT_TRUE(rest.ends_with("not archived\n")) << r.out;
        EXPECT_EQ(rest.find('\n'), rest.size() - 1) << r.out;
        long progress = 0;
        for (size_t k = 0; k < rest.size();) {
            const size_t end = rest.find('\b', k);
            if (end == std::string::npos) break;
            if (end > k) progress = std::max(progress, std::stol(rest.substr(k, end - k)));
            k = end + 1;
        }
        EXPECT_LE(progress, c.most_progress) << r.out;
        EXPECT_EQ(read_file(dir / "pack.vorlix"), earlier);
        EXPECT_FALSE(fs::exists(dir / "pack.vorlix.tmp"));
    }
}

// A temporary stream that cannot be written (a file size limit standing in
// for a full disk) is reported with the file being coded.
// An archive compressed over an existing one keeps that file's permission
// bits: a private archive must not become readable by everyone.
TEST(SafeCompression, ReplacedArchiveKeepsItsPermissions) {
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
        ScratchDir dir;
        write_file(dir / "a.txt", text_bytes(300));
        write_file(dir / "pack.vorlix", earlier_archive());
        fs::permissions(dir / "pack.vorlix", mode);
        const RunResult r = run(dir.path, {"-0", "pack", "a.txt"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(fs::status(dir / "pack.vorlix").permissions() & fs::perms::mask, mode);
        EXPECT_NE(read_file(dir / "pack.vorlix"), earlier_archive());
    }
}

TEST(SafeCompression, FailingTemporaryStreamNamesTheFileBeingCoded) {
    const std::string earlier = earlier_archive();
    ScratchDir dir;
    std::string letters;
    uint32_t x = 1;
    for (int i = 0; i < (3 << 20); ++i) {
        x = x * 1103515245u + 12345u;
        letters += char('a' + (x >> 16) % 9);
    }
    write_file(dir / "a.txt", "a small file first\n");
    write_file(dir / "letters.txt", letters);
    write_file(dir / "pack.vorlix", earlier);
    const RunResult r = run(dir.path, {"-1", "pack", "a.txt", "letters.txt"}, 1 << 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "letters.txt: tmpfile: File too large\n");
    EXPECT_EQ(read_file(dir / "pack.vorlix"), earlier);
    EXPECT_EQ(names_in(dir.path), (Names{"a.txt", "letters.txt", "pack.vorlix"}));
}

TEST(SafeCompression, InputsNamedLikeTheArchiveAreArchivedAndTheArchiveReplacedOnlyAtTheEnd) {
    ScratchDir dir;
    const std::string earlier = earlier_archive();
    write_file(dir / "pack", "a file with the archive's name\n");
    write_file(dir / "pack.vorlix", earlier);
    write_file(dir / "b.txt", text_bytes(5000));
    // "pack" is an input since it exists; so is the earlier archive itself.
    const RunResult r = run(dir.path, {"-2", "pack", "pack.vorlix", "b.txt"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Creating archive pack.vorlix with 3 file(s)...\n"), std::string::npos) << r.out;
    EXPECT_EQ(names_in(dir.path), (Names{"b.txt", "pack", "pack.vorlix"}));
    const RunResult x = run(dir.path, {"pack.vorlix", "out"});
    ASSERT_EQ(x.status, 0) << x.out;
    EXPECT_EQ(read_file(dir / "out/pack"), read_file(dir / "pack"));
    EXPECT_EQ(read_file(dir / "out/pack.vorlix"), earlier);
    EXPECT_EQ(read_file(dir / "out/b.txt"), read_file(dir / "b.txt"));
}

TEST(SafeCompression, FilesWithTheTemporaryNamesAreNeverTouched) {
    ScratchDir dir;
    write_file(dir / "a.txt", "contents\n");
    write_file(dir / "pack.vorlix.tmp", "someone else's file\n");
    write_file(dir / "pack.vorlix.1.tmp", "and another\n");
    const RunResult r = run(dir.path, {"-0", "pack", "a.txt"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(dir / "pack.vorlix.tmp"), "someone else's file\n");
    EXPECT_EQ(read_file(dir / "pack.vorlix.1.tmp"), "and another\n");
    EXPECT_EQ(names_in(dir.path), (Names{"a.txt", "pack.vorlix", "pack.vorlix.1.tmp", "pack.vorlix.tmp"}));
    EXPECT_TRUE(read_file(dir / "pack.vorlix").starts_with("vorlix -0\r\n9\ta.txt\r\n\x1a"));
}

TEST(SafeCompression, ArchiveNameThatCouldNotBeWrittenIsRefusedBeforeCompressing) {
    ScratchDir dir;
    write_file(dir / "a.txt", "contents\n");
    fs::create_directories(dir / "pack.vorlix");
    const RunResult r = run(dir.path, {"-0", "pack", "a.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pack.vorlix: Is a directory\n");
    EXPECT_EQ(r.out.find("Creating archive"), std::string::npos) << r.out;
    EXPECT_EQ(names_in(dir.path), (Names{"a.txt", "pack.vorlix"}));
}

// The pending archive has its header: the program has gathered the inputs
// and, its output stalled, waits before compressing anything.
std::function<bool()> header_written(const fs::path& pending) {
    return [pending] {
        std::error_code error;
        return fs::file_size(pending, error) > 0 && !error;
    };
}

TEST(SafeCompression, InterruptRemovesThePendingArchiveAndKeepsTheEarlierOne) {
    const std::string earlier = earlier_archive();
    // The signals that end a process by default, the two that dump core
    // with no core file left in the directory.
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
                              SIGPROF}) {
        ScratchDir dir;
        write_file(dir / "big.bin", text_bytes(8 << 20));
        write_file(dir / "pack.vorlix", earlier);
        const RunResult r = run_and_change_midway(dir.path, {"-0", "pack", "big.bin"}, header_written(dir / "pack.vorlix.tmp"),
                                                  [&](pid_t child) { kill(child, signal_number); }, true);
        EXPECT_EQ(r.status, -signal_number) << r.out;
        EXPECT_EQ(read_file(dir / "pack.vorlix"), earlier);
        EXPECT_EQ(names_in(dir.path), (Names{"big.bin", "pack.vorlix"}));
    }
}

TEST(InputChanges, FileThatShrinksOrGrowsWhileBeingCompressedFailsTheRunAndKeepsTheEarlierArchive) {
    const std::string earlier = earlier_archive();
    // The file changes after the inputs were measured and before they are
    // compressed.
    const struct {
        const char* file;
        long new_size;
        const char* message;
    } cases[] = {
        {"small.txt", 500, "small.txt: size changed from 1000 to 500 while compressing\n"},
        {"small.txt", 1500, "small.txt: size changed from 1000 to 1500 while compressing\n"},
        {"big.bin", 1 << 20, "big.bin: size changed from 8388608 to 1048576 while compressing\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " to " + std::to_string(c.new_size));
        ScratchDir dir;
        write_file(dir / "big.bin", text_bytes(8 << 20));
        write_file(dir / "small.txt", text_bytes(1000, 'A'));
        write_file(dir / "pack.vorlix", earlier);
        const RunResult r = run_and_change_midway(
            dir.path, {"-0", "pack", "big.bin", "small.txt"}, header_written(dir / "pack.vorlix.tmp"),
            [&](pid_t) { fs::resize_file(dir / c.file, uintmax_t(c.new_size)); }, true);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(r.out.ends_with(c.message)) << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
        EXPECT_EQ(read_file(dir / "pack.vorlix"), earlier);
        EXPECT_EQ(names_in(dir.path), (Names{"big.bin", "pack.vorlix", "small.txt"}));
    }
}

// A file that changes while it is read with its size kept (written in place,
// replaced by another file of its size), or that becomes a directory, fails
// the run as a change of size does.
TEST(InputChanges, FileChangedInPlaceOrMadeADirectoryFailsTheRunAndKeepsTheEarlierArchive) {
    const std::string earlier = earlier_archive();
    const auto rewrite = [](const ScratchDir& d) {
        std::fstream f(d / "big.bin", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(1000);
        f.write("CHANGED", 7);
    };
    const auto replace = [](const ScratchDir& d) {
        write_file(d / "other", text_bytes(2 << 20, 'b'));
        fs::rename(d / "other", d / "big.bin");
    };
    const auto make_directory = [](const ScratchDir& d) {
        fs::remove(d / "big.bin");
        fs::create_directory(d / "big.bin");
    };
    const struct {
        const char* name;
        bool while_read;  // else before compressing starts (the output stalled)
        std::function<void(const ScratchDir&)> change;
        const char* message;
    } cases[] = {
        {"same size written in place", true, rewrite, "big.bin: contents changed while compressing\n"},
        {"replaced by a file of its size", true, replace, "big.bin: contents changed while compressing\n"},
        {"made a directory while read", true, make_directory, "big.bin: became a directory while compressing\n"},
        {"made a directory before", false, make_directory, "big.bin: became a directory while compressing\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // Level 1 codes about a megabyte a second: the change comes while
        // big.bin is being read.
        write_file(dir / "big.bin", text_bytes(2 << 20));
        write_file(dir / "small.txt", text_bytes(1000, 'A'));
        write_file(dir / "pack.vorlix", earlier);
        const RunResult r = run_and_change_midway(
            dir.path, {"-1", "pack", "big.bin", "small.txt"}, header_written(dir / "pack.vorlix.tmp"),
            [&](pid_t) {
                if (c.while_read) usleep(200000);
                c.change(dir);
            },
            !c.while_read);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(r.out.ends_with(c.message)) << r.out;
        EXPECT_EQ(read_file(dir / "pack.vorlix"), earlier);
        EXPECT_EQ(names_in(dir.path), (Names{"big.bin", "pack.vorlix", "small.txt"}));
    }
}

}  // namespace
