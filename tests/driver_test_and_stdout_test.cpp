// SPDX-License-Identifier: LGPL-3.0-or-later
// --test and --stdout: the extract run that keeps nothing, and the one that
// writes the stored bytes to standard output with every message on standard
// error. Both find damage exactly as extraction does, neither writes a file,
// and a damaged archive leaves nothing on standard output but a true prefix
// of the stored bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "driver_process.h"

namespace {

using namespace driver_test;

const std::string jpeg_path = std::string(VORLIX_SOURCE_DIR) + "/tests/fixtures/images/ladybird_q85.jpg";

// Several files, an empty one, a directory and a JPEG image (whose note the
// models print while it is decoded above level 0).
std::map<std::string, std::string> inputs() {
    return {{"a.txt", text_bytes(35000)},
            {"e", ""},
            {"sub/x.txt", text_bytes(3000, 'A')},
            {"sub/deeper/y.txt", text_bytes(9000, 'K')},
            {"c.jpg", read_file(jpeg_path)}};
}

// The entries of an archive's header, in header order, with the bytes of the
// input each one stores (a directory is listed in the file system's order).
std::vector<StoredFile> stored_order(const std::string& archive) {
    const std::map<std::string, std::string> bytes = inputs();
    std::vector<StoredFile> entries;
    for (size_t p = archive.find("\r\n") + 2; archive[p] != '\x1a';) {
        const size_t tab = archive.find('\t', p), end = archive.find("\r\n", p);
        const std::string name = archive.substr(tab + 1, end - tab - 1);
        entries.push_back({name, bytes.at(name)});
        p = end + 2;
    }
    return entries;
}

std::string concatenation(const std::vector<StoredFile>& files) {
    std::string all;
    for (const StoredFile& f : files) all += f.bytes;
    return all;
}

// dir/pack.vorlix at `level`, made by the program from dir/in.
void make_archive(const ScratchDir& dir, int level) {
    for (const auto& [name, bytes] : inputs()) write_file(dir / ("in/" + name), bytes);
    const RunResult r = run(dir / "in", {"-" + std::to_string(level), "../pack", "a.txt", "e", "sub", "c.jpg"});
    ASSERT_EQ(r.status, 0) << r.out;
}

// Every file and directory below `dir` with its size and time of change.
std::vector<std::string> snapshot(const fs::path& dir) {
    std::vector<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string size = e.is_regular_file() ? std::to_string(e.file_size()) : "dir";
        entries.push_back(fs::relative(e.path(), dir).string() + " " + size + " " +
                          std::to_string(e.last_write_time().time_since_epoch().count()));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string last_line(const std::string& text) {
    const size_t start = text.rfind('\n', text.size() < 2 ? 0 : text.size() - 2);
    return text.substr(start == std::string::npos ? 0 : start + 1);
}

// The lines of a --test or --stdout run for `files`: VERB name size -> then
// the JPEG note where the models print one, and the closing word.
std::string entry_lines(const std::vector<StoredFile>& files, int level, const std::string& verb,
                        const std::string& closing) {
    std::string lines;
    for (const StoredFile& f : files)
        lines += verb + " " + f.name + " " + std::to_string(f.bytes.size()) + " -> " +
                 (level > 0 && f.name == "c.jpg" ? "JPEG 320x200 " : "") + closing + "\n";
    return lines;
}

// Runs the program with standard output on `out_fd` or, when that is -1, on a
// pipe of which the first `keep` bytes are read (all when keep < 0) before it
// is closed; standard error is captured. With `ignore_broken_pipe` the program
// starts with SIGPIPE ignored. The status is the exit status, or minus the
// signal that ended the program.
RunResult run_with_output(const fs::path& cwd, const std::vector<std::string>& args, int out_fd, long keep = -1,
                          bool ignore_broken_pipe = false) {
    int out[2] = {-1, -1}, err[2];
    if ((out_fd < 0 && pipe(out) != 0) || pipe(err) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out_fd >= 0 ? out_fd : out[1], 1);
        dup2(err[1], 2);
        if (out_fd < 0) close(out[0]);
        close(err[0]);
        if (ignore_broken_pipe) signal(SIGPIPE, SIG_IGN);
        exec_program(cwd, args);
    }
    close(err[1]);
    RunResult r;
    char buf[4096];
    if (out_fd < 0) {
        close(out[1]);
        for (;;) {
            size_t wanted = sizeof buf;
            if (keep >= 0) wanted = std::min(wanted, size_t(keep) - r.out.size());
            const ssize_t n = wanted > 0 ? read(out[0], buf, wanted) : 0;
            if (n <= 0) break;
            r.out.append(buf, size_t(n));
        }
        close(out[0]);
    }
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) r.err.append(buf, size_t(n));
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
    return r;
}

const std::string time_line_start = "Time ";

TEST(ArchiveTest, IntactArchivesPassAndNothingIsWritten) {
    for (int level : {0, 1}) {
        SCOPED_TRACE("level " + std::to_string(level));
        ScratchDir dir;
        make_archive(dir, level);
        const std::vector<StoredFile> files = stored_order(read_file(dir / "pack.vorlix"));
        const std::vector<std::string> before = snapshot(dir.path);
        const RunResult r = run(dir.path, {"--test", "pack.vorlix"});
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string expected = "Testing 5 file(s) from pack.vorlix -" + std::to_string(level) + "\n" +
                                     entry_lines(files, level, "Testing", "ok") +
                                     "pack.vorlix: archive OK\n";
        EXPECT_EQ(r.out.substr(0, r.out.rfind(time_line_start)), expected);
        EXPECT_TRUE(last_line(r.out).starts_with(time_line_start)) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(snapshot(dir.path), before);
    }
}

// The damaged copies both options are tried on, with the extraction run's
// report of each as what they must find.
struct Damage {
    std::string name;
    std::string archive;
    std::string stored;  // the bytes of its entries' segments, in header order
    // Every byte decoded before the damage showed is a stored byte: at level
    // 0, whose stream is the segments themselves. (Above, the last bytes of
    // an archive with bytes appended decode differently before its end can
    // be checked.)
    bool true_prefix;
};

std::vector<Damage> damaged_copies() {
    std::vector<Damage> cases;
    for (int level : {0, 1}) {
        ScratchDir dir;
        make_archive(dir, level);
        const std::string archive = read_file(dir / "pack.vorlix");
        const size_t header = archive.find('\x1a') + 1;
        const std::string stored = concatenation(stored_order(archive));
        const std::string l = " at level " + std::to_string(level);
        const bool exact = level == 0;
        cases.push_back(
            {"cut in the middle" + l, archive.substr(0, header + (archive.size() - header) / 2), stored, exact});
        // Above level 0 a cut of only the last few bytes can leave an archive
        // that decodes to the same bytes; a cut of 64 bytes is found.
        const size_t cut = level == 0 ? 1 : 64;
        cases.push_back({"cut by " + std::to_string(cut) + " bytes" + l, archive.substr(0, archive.size() - cut),
                         stored, exact});
        cases.push_back({"bytes appended" + l, archive + "tail", stored, exact});
        // The first entry's size, 35000, one more: the next entry with bytes
        // no longer starts a segment.
        std::string flipped = archive;
        const size_t size_end = flipped.find('\t');
        EXPECT_EQ(flipped.substr(size_end - 5, 5), "35000");
        flipped[size_end - 1] ^= 1;
        cases.push_back({"a size in the header flipped" + l, flipped, stored, exact});
    }
    return cases;
}

TEST(ArchiveTest, FindsTheDamageExtractionFindsAndWritesNothing) {
    for (const Damage& c : damaged_copies()) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / "d.vorlix", c.archive);
        const std::vector<std::string> before = snapshot(dir.path);
        const RunResult r = run(dir.path, {"--test", "d.vorlix"});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(snapshot(dir.path), before);
        EXPECT_EQ(r.out.find("archive OK"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
        // Extraction's message, with the output directory's part of the name
        // dropped: the same check found the same damage at the same entry.
        ScratchDir other;
        write_file(other / "d.vorlix", c.archive);
        const RunResult extracted = run(other.path, {"d.vorlix", "out"});
        std::string message = last_line(extracted.out);
        const size_t out = message.find("out/");
        if (out != std::string::npos) message.erase(out, 4);
        EXPECT_EQ(last_line(r.out), message) << r.out;
        EXPECT_TRUE(message.starts_with("d.vorlix: archive truncated or damaged, first file affected: ") ||
                    message.starts_with("d.vorlix: damaged archive: "))
            << message;
    }
}

TEST(StandardOutput, CarriesTheStoredBytesInHeaderOrderAndMessagesGoToStandardError) {
    for (int level : {0, 1}) {
        SCOPED_TRACE("level " + std::to_string(level));
        ScratchDir dir;
        make_archive(dir, level);
        const std::vector<StoredFile> files = stored_order(read_file(dir / "pack.vorlix"));
        const std::vector<std::string> before = snapshot(dir.path);
        const RunResult r = run(dir.path, {"--stdout", "pack.vorlix"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == concatenation(files)) << r.out.size() << " bytes on standard output";
        const std::string expected = "Extracting 5 file(s) from pack.vorlix -" + std::to_string(level) + "\n" +
                                     entry_lines(files, level, "Writing", "done");
        EXPECT_EQ(r.err.substr(0, r.err.rfind(time_line_start)), expected);
        EXPECT_TRUE(last_line(r.err).starts_with(time_line_start)) << r.err;
        EXPECT_EQ(snapshot(dir.path), before);
    }
}

// Names are matched exactly; one that no entry has is reported and fails the
// run, the others are still written, in header order and once each.
// The entries after the last one selected are decoded too, so that damage
// after it is met: the entry written is then not verified.
TEST(StandardOutput, NamedEntriesOnlyAndMissingNamesFail) {
    ScratchDir dir;
    make_archive(dir, 1);
    const std::vector<StoredFile> files = stored_order(read_file(dir / "pack.vorlix"));
    const std::map<std::string, std::string> bytes = inputs();
    RunResult r = run(dir.path, {"--stdout", "pack.vorlix", "c.jpg", "nope", "a.txt", "sub", "c.jpg", "A.TXT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out == bytes.at("a.txt") + bytes.at("c.jpg")) << r.out.size() << " bytes on standard output";
    std::string lines = "Extracting 5 file(s) from pack.vorlix -1\n"
                        "nope: not found in pack.vorlix\nsub: not found in pack.vorlix\nA.TXT: not found in pack.vorlix\n";
    for (const StoredFile& f : files) {
        const bool chosen = f.name == "a.txt" || f.name == "c.jpg";
        lines += entry_lines({f}, 1, chosen ? "Writing" : "Skipping", chosen ? "done" : "not selected");
    }
    EXPECT_EQ(r.err.substr(0, r.err.rfind(time_line_start)), lines);

    write_file(dir / "tail.vorlix", read_file(dir / "pack.vorlix") + "tail");
    r = run(dir.path, {"--stdout", "tail.vorlix", "a.txt"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(r.out == bytes.at("a.txt"));
    lines = "Extracting 5 file(s) from tail.vorlix -1\n";
    for (const StoredFile& f : files) {
        const bool chosen = f.name == "a.txt";
        lines += entry_lines({f}, 1, chosen ? "Writing" : "Skipping", chosen ? "done" : "not selected");
    }
    EXPECT_EQ(r.err, lines + "a.txt: not verified: the archive is damaged and holds no checksum of it\n"
                             "tail.vorlix: damaged archive: bytes left over after the last file\n");
}

TEST(StandardOutput, DamagedArchiveFailsOnStandardErrorAndLeavesOnlyTrueBytes) {
    std::vector<Damage> cases = damaged_copies();
    // A stored byte that decodes as end-of-file (an empty segment inside the
    // file): the bytes decoded since the last check are not written.
    cases.push_back({"end-of-file inside a file",
                     "vorlix -0\r\n3\ta.txt\r\n\x1a" + std::string("\0\0\0\0\1x\0\0\0\0\0\0\0\0\0\1y", 17), "xy",
                     true});
    cases.push_back({"not an archive", "plain text\n", "", true});
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / "d.vorlix", c.archive);
        const std::vector<std::string> before = snapshot(dir.path);
        const RunResult r = run(dir.path, {"--stdout", "d.vorlix"});
        EXPECT_EQ(r.status, 1) << r.err;
        // No message and nothing decoded past the damage: no more bytes than
        // were stored, and where it can be known, those that were.
        EXPECT_LE(r.out.size(), c.stored.size());
        if (c.true_prefix) {
            EXPECT_TRUE(c.stored.compare(0, r.out.size(), r.out) == 0)
                << r.out.size() << " bytes on standard output, not a prefix of the stored bytes";
        }
        // The message of the test run, on standard error.
        const RunResult tested = run(dir.path, {"--test", "d.vorlix"});
        EXPECT_EQ(last_line(r.err), last_line(tested.out)) << r.err;
        EXPECT_EQ(snapshot(dir.path), before);
    }
}

// A failed write ends the run with the system's error; a pipe closed early
// ends it as a broken pipe does (SIGPIPE, or EPIPE where the signal is
// ignored). Nothing is left behind.
TEST(StandardOutput, WriteErrorsAndClosedPipesEndTheRun) {
    ScratchDir dir;
    write_file(dir / "in/big.txt", text_bytes(1 << 20));
    ASSERT_EQ(run(dir / "in", {"-0", "../pack", "big.txt"}).status, 0);
    const std::vector<std::string> before = snapshot(dir.path);
    const std::string failed_line = "Writing big.txt 1048576 -> not complete\n";

    const int full = open("/dev/full", O_WRONLY);
    if (full >= 0) {
        const RunResult r = run_with_output(dir.path, {"--stdout", "pack.vorlix"}, full);
        close(full);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.ends_with(failed_line + "standard output: No space left on device\n")) << r.err;
    }

    RunResult r = run_with_output(dir.path, {"--stdout", "pack.vorlix"}, -1, 10);
    EXPECT_EQ(r.status, -SIGPIPE) << r.err;
    EXPECT_EQ(r.out, text_bytes(10));

    r = run_with_output(dir.path, {"--stdout", "pack.vorlix"}, -1, 10, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with(failed_line + "standard output: Broken pipe\n")) << r.err;
    EXPECT_EQ(snapshot(dir.path), before);
}

}  // namespace
