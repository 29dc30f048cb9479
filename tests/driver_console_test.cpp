// SPDX-License-Identifier: LGPL-3.0-or-later
// The console as scripts and terminals meet it: the pause waits only at a
// terminal and never takes a script's input, and the progress display draws
// only on a terminal, where every file's closing word still overwrites it
// cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "driver_process.h"

namespace {

using namespace driver_test;

const std::string pause_text = "Close this window or press ENTER to continue...";

// A run whose standard input is a pipe that holds `queued` and whose write
// end stays open, as `sleep 30 | vorlix` keeps it, until the run ends; should
// the run wait for input, the pipe is closed after 20 seconds to end it.
struct PipedRun {
    RunResult result;
    std::string left_in_pipe;
    bool had_to_close = false;
};

PipedRun run_with_open_pipe(const fs::path& cwd, const std::vector<std::string>& args, const std::string& queued) {
    int fds[2];
    PipedRun piped;
    // The write end must not reach the program, or it would hold it open too.
    if (pipe2(fds, O_CLOEXEC) != 0) return piped;
    EXPECT_EQ(write(fds[1], queued.data(), queued.size()), ssize_t(queued.size()));
    std::mutex m;
    std::condition_variable ended;
    bool done = false;
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!ended.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) {
            piped.had_to_close = true;
            close(fds[1]);
            fds[1] = -1;
        }
    });
    piped.result = run(cwd, args, 0, fds[0]);
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    ended.notify_one();
    guard.join();
    if (fds[1] >= 0) close(fds[1]);
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) piped.left_in_pipe.append(buf, size_t(n));
    close(fds[0]);
    return piped;
}

TEST(PauseOnlyAtATerminal, PipeInputIsNeitherReadNorWaitedFor) {
    ScratchDir dir;
    write_file(dir / "a", "first file\n");
    // The runs that pause at a terminal: no arguments, a single name to
    // compress, a single archive to extract, an invalid option alone.
    const std::vector<std::vector<std::string>> pausing = {{}, {"a"}, {"a.vorlix"}, {"-x"}};
    for (const auto& args : pausing) {
        const std::string label = args.empty() ? "(none)" : args[0];
        for (const std::string queued : {"", "a\nb\n"}) {
            const PipedRun piped = run_with_open_pipe(dir.path, args, queued);
            EXPECT_FALSE(piped.had_to_close) << label << ": the run waited for its input";
            EXPECT_EQ(piped.left_in_pipe, queued) << label << ": the run took input meant for others";
            EXPECT_EQ(piped.result.out.find(pause_text), std::string::npos) << label;
        }
    }
    EXPECT_EQ(read_file(dir / "a"), "first file\n");
}

TEST(PauseOnlyAtATerminal, FileInputIsNotRead) {
    ScratchDir dir;
    write_file(dir / "a", "first file\n");
    write_file(dir / "input", "a\nb\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"a"}}) {
        const int fd = open((dir / "input").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const RunResult r = run(dir.path, args, 0, fd);
        // The program shared the descriptor: its offset shows what was read.
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0) << (args.empty() ? "(none)" : args[0]);
        EXPECT_EQ(r.out.find(pause_text), std::string::npos);
        close(fd);
    }
}

// The `while read f; do vorlix "$f"; done` loop: every name reaches a run.
TEST(PauseOnlyAtATerminal, ReadLoopCompressesEveryName) {
    ScratchDir dir;
    write_file(dir / "a", "aa");
    write_file(dir / "b", "bbb");
    write_file(dir / "loop.sh", "printf 'a\\nb\\n' | while read f; do \"$1\" \"$f\" >/dev/null; done\n");
    const std::string command = "cd '" + dir.path.string() + "' && bash loop.sh '" VORLIX_BINARY "' </dev/null";
    ASSERT_EQ(system(command.c_str()), 0);
    EXPECT_TRUE(fs::exists(dir / "a.vorlix"));
    EXPECT_TRUE(fs::exists(dir / "b.vorlix"));
}

// In a log each file's line is its start and its closing word or number;
// the counters that overwrite each other on a terminal would run together.
TEST(ProgressOnlyAtATerminal, LogHoldsEachLinesStartAndClosingOnly) {
    ScratchDir dir;
    write_file(dir / "t.txt", text_bytes(50000));
    RunResult r = run(dir.path, {"-1", "pack", "t.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find('\b'), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nt\\.txt 50000 -> [0-9]+\n50000 -> "))) << r.out;
    // No line ends in the blanks that cover a counter on a terminal.
    EXPECT_EQ(r.out.find(" \n"), std::string::npos) << r.out;

    r = run(dir.path, {"pack.vorlix", "out"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nExtracting out/t.txt 50000 -> done\n"), std::string::npos) << r.out;
    r = run(dir.path, {"pack.vorlix", "out"});
    EXPECT_NE(r.out.find("\nComparing out/t.txt 50000 -> identical\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\b'), std::string::npos) << r.out;
    r = run(dir.path, {"--test", "pack.vorlix"});
    EXPECT_NE(r.out.find("\nTesting t.txt 50000 -> ok\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" \n"), std::string::npos) << r.out;
}

// --- At a terminal -------------------------------------------------------

// The program on a pseudo-terminal: standard input, output and error are its
// slave side; the test reads and writes the master side.
struct TerminalRun {
    int master = -1;
    pid_t child = -1;
    std::string out;

    bool start(const fs::path& cwd, const std::vector<std::string>& args) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        const char* slave_name = ptsname(master);
        if (!slave_name) return false;
        const std::string slave_path = slave_name;
        child = fork();
        if (child == 0) {
            setsid();
            const int slave = open(slave_path.c_str(), O_RDWR);
            if (slave < 0 || chdir(cwd.c_str()) != 0) _exit(127);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            close(master);
            std::vector<char*> argv{const_cast<char*>(VORLIX_BINARY)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(VORLIX_BINARY, argv.data());
            _exit(127);
        }
        return child > 0;
    }

    // Reads until `text` has appeared (true) or the program has closed the
    // terminal (false).
    bool read_until(const std::string& text) {
        while (out.find(text) == std::string::npos) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return false;
            out.append(buf, size_t(n));
        }
        return true;
    }

    void type(const std::string& keys) { EXPECT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size())); }

    // Reads to the end and returns the exit status (-1 for a signal).
    int finish() {
        read_until(std::string(1, '\0'));  // never printed: reads until the terminal closes
        int status = 0;
        waitpid(child, &status, 0);
        close(master);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool still_running() {
        int status = 0;
        return waitpid(child, &status, WNOHANG) == 0;
    }
};

// What a terminal shows for `bytes`: backspace moves left, CR to the line's
// start, LF to the next line, ESC [ K blanks the rest of the line, every
// other byte overwrites the cell under the cursor. Trailing blanks are
// dropped.
std::vector<std::string> screen_lines(const std::string& bytes) {
    std::vector<std::string> lines(1);
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        std::string& line = lines.back();
        if (c == '\033' && bytes.compare(i, 3, "\033[K") == 0) {
            if (line.size() > column) line.resize(column);
            i += 2;
        } else if (c == '\b') {
            if (column > 0) --column;
        } else if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            if (line.size() <= column) line.resize(column + 1, ' ');
            line[column++] = c;
        }
    }
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

const char no_terminal[] = "no pseudo-terminal can be opened here";

TEST(Terminal, PauseWaitsForEnterAndLongOptionsDoNotPause) {
    ScratchDir dir;
    TerminalRun usage;
    if (!usage.start(dir.path, {})) GTEST_SKIP() << no_terminal;
    ASSERT_TRUE(usage.read_until(pause_text + "\r\n")) << usage.out;
    // Waiting: the program must still be there a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(usage.still_running()) << "the pause did not wait at a terminal";
    usage.type("\n");
    EXPECT_EQ(usage.finish(), 1);
    EXPECT_NE(usage.out.find("To compress:"), std::string::npos);

    for (const char* option : {"--help", "--version"}) {
        TerminalRun r;
        ASSERT_TRUE(r.start(dir.path, {option}));
        EXPECT_EQ(r.finish(), 0) << option;
        EXPECT_EQ(r.out.find(pause_text), std::string::npos) << option;
    }
}

// Two files of 400 000 bytes at level 1 take seconds to code: long enough for
// redraws (four a second at most) and, after a second, an estimate.
TEST(Terminal, ProgressShowsTheRunsShareAndClosingWordsOverwriteItCleanly) {
    ScratchDir dir;
    // The estimate of the time left comes once a run has coded for a second:
    // the files take several seconds at level 1, also in a fast build.
    write_file(dir / "one.txt", text_bytes(1600000, 'a'));
    write_file(dir / "two.txt", text_bytes(1600000, 'b'));
    const RunResult logged = run(dir.path, {"-1", "logged", "one.txt", "two.txt"});
    ASSERT_EQ(logged.status, 0) << logged.out;

    TerminalRun compress;
    if (!compress.start(dir.path, {"-1", "pack", "one.txt", "two.txt"})) GTEST_SKIP() << no_terminal;
    ASSERT_EQ(compress.finish(), 0) << compress.out;

    // Each redraw: the counter, the run's percentage, perhaps the time left,
    // then backspaces to the field's start.
    const std::regex redraw("([ 0-9]{12})  ([ 0-9]{2}[0-9])%( [0-9]+:[0-9]{2}(:[0-9]{2})? left)? *\b+");
    std::vector<int> shares;
    bool estimate = false;
    const std::string& out = compress.out;
    const size_t second_file = out.find("two.txt 1600000 -> ");
    ASSERT_NE(second_file, std::string::npos) << out;
    bool in_second = false;
    for (std::sregex_iterator it(out.begin(), out.end(), redraw), end; it != end; ++it) {
        const int share = std::stoi((*it)[2]);
        if (size_t(it->position()) > second_file && !in_second) {
            in_second = true;
            // The second file's share counts the first one's bytes too.
            EXPECT_GE(share, 50);
        }
        if (!shares.empty()) {
            EXPECT_GE(share, shares.back());
        }
        EXPECT_LE(share, 100);
        EXPECT_EQ(std::stoll((*it)[1]) % 4096, 0);
        shares.push_back(share);
        estimate |= (*it)[3].matched;
    }
    EXPECT_GE(shares.size(), 2u) << out;
    EXPECT_TRUE(estimate) << "no estimate of the time left in " << out;

    // What stays on the screen is what the log holds: the closing numbers
    // overwrote the counters and the percentages entirely.
    std::vector<std::string> screen = screen_lines(out);
    const std::vector<std::string> log = screen_lines(logged.out);
    ASSERT_GE(screen.size(), 4u);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(screen[1].substr(0, screen[1].find(" -> ")), "one.txt 1600000");
    // The archives are the same bytes, so the closing numbers are too.
    for (size_t i = 1; i <= 3; ++i) EXPECT_EQ(screen[i], log[i]) << out;

    TerminalRun extract;
    ASSERT_TRUE(extract.start(dir.path, {"pack.vorlix", "out"}));
    ASSERT_EQ(extract.finish(), 0) << extract.out;
    screen = screen_lines(extract.out);
    ASSERT_GE(screen.size(), 4u) << extract.out;
    EXPECT_EQ(screen[2], "Extracting out/one.txt 1600000 -> done");
    EXPECT_EQ(screen[3], "Extracting out/two.txt 1600000 -> done");
    EXPECT_NE(extract.out.find('\b'), std::string::npos) << "no progress was drawn while extracting";
}

// A set read on a terminal draws one line with the set's share and the
// parts in flight, redrawn, and blanks it before every line of text: what
// stays on the screen is what a log holds (in another order, as the parts'
// lines mix).
TEST(Terminal, ASetReadDrawsOneLineOfTheSetsShareAndLeavesTheLogsLines) {
    ScratchDir dir;
    write_file(dir / "in" / "one.txt", text_bytes(1600000, 'a'));
    write_file(dir / "in" / "two.txt", text_bytes(1600000, 'b'));
    const RunResult made = run(dir.path, {"-1", "-j", "2", "pack", "in"});
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_TRUE(fs::exists(dir / "pack.2-of-2.vorlix")) << made.out;
    // Times differ from run to run.
    const std::regex seconds("[0-9]+\\.[0-9]+ sec");
    auto masked = [&](const std::vector<std::string>& lines) {
        std::vector<std::string> kept;
        for (const std::string& line : lines)
            if (!line.empty()) kept.push_back(std::regex_replace(line, seconds, "_ sec"));
        std::sort(kept.begin(), kept.end());
        return kept;
    };
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-j", "2", "pack.1-of-2.vorlix", "out"},
          std::vector<std::string>{"-j", "2", "-d", "pack.2-of-2.vorlix", "out"},
          std::vector<std::string>{"-j", "2", "--test", "pack.1-of-2.vorlix"}}) {
        // Both extract afresh.
        fs::remove_all(dir / "out");
        const RunResult logged = run(dir.path, args);
        ASSERT_EQ(logged.status, 0) << logged.out;
        EXPECT_EQ(logged.out.find('\033'), std::string::npos) << logged.out;
        EXPECT_EQ(logged.out.find('%'), std::string::npos) << logged.out;

        fs::remove_all(dir / "out");
        TerminalRun read;
        if (!read.start(dir.path, args)) GTEST_SKIP() << no_terminal;
        ASSERT_EQ(read.finish(), 0) << read.out;
        const std::regex redraw("\r *([0-9]+)%, (\\?|[0-9:]+) left, parts(( [12]:[0-9]+%)*)\033\\[K");
        std::vector<int> shares;
        bool estimate = false;
        for (std::sregex_iterator it(read.out.begin(), read.out.end(), redraw), end; it != end; ++it) {
            const int share = std::stoi((*it)[1]);
            if (!shares.empty()) {
                EXPECT_GE(share, shares.back()) << read.out;
            }
            EXPECT_LE(share, 100);
            shares.push_back(share);
            estimate |= (*it)[2] != "?";
        }
        EXPECT_GE(shares.size(), 2u) << read.out;
        EXPECT_TRUE(estimate) << read.out;
        EXPECT_GT(shares.back(), 0) << read.out;
        EXPECT_EQ(masked(screen_lines(read.out)), masked(screen_lines(logged.out))) << read.out;
    }
}

}  // namespace
