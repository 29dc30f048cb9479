// SPDX-License-Identifier: LGPL-3.0-or-later
// Test helpers: running the built program in a scratch directory (under
// limits, or changing something midway), and writing small files and
// hand-made level-0 archives.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace driver_test {

namespace fs = std::filesystem;

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when the program did not exit normally
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Limits for the program's run; 0 leaves one as it is.
struct RunLimits {
    long file_size = 0;      // bytes of any file it writes (writes past it fail with EFBIG)
    long cpu_seconds = 0;    // processor time, after which the system stops it
    long address_space = 0;  // bytes of memory it may map
};

// In a child process: becomes the program, run with `args` in directory
// `cwd` with stdin from /dev/null or, when input_fd is not -1, from that
// descriptor (a pipe, a file).
[[noreturn]] inline void exec_program(const fs::path& cwd, const std::vector<std::string>& args,
                                      int input_fd = -1) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    const int in = input_fd >= 0 ? input_fd : open("/dev/null", O_RDONLY);
    dup2(in, 0);
    std::vector<char*> argv{const_cast<char*>(VORLIX_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VORLIX_BINARY, argv.data());
    _exit(127);
}

// Runs the program with `args` in directory `cwd`, stdin as exec_program
// gives it, under `limits` (the captured output goes through pipes, which the
// file size limit does not touch).
inline RunResult run_limited(const fs::path& cwd, const std::vector<std::string>& args, const RunLimits& limits,
                             int input_fd = -1) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (limits.file_size > 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{rlim_t(limits.file_size), rlim_t(limits.file_size)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.cpu_seconds > 0) {
            rlimit limit{rlim_t(limits.cpu_seconds), rlim_t(limits.cpu_seconds)};
            setrlimit(RLIMIT_CPU, &limit);
        }
        if (limits.address_space > 0) {
            rlimit limit{rlim_t(limits.address_space), rlim_t(limits.address_space)};
            setrlimit(RLIMIT_AS, &limit);
        }
        exec_program(cwd, args, input_fd);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunResult r;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    for (int open_pipes = 2; open_pipes > 0;) {
        if (poll(fds, 2, -1) < 0) break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[k]->append(buf, size_t(n));
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open_pipes;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Runs the program with `args` in directory `cwd`, stdin from /dev/null or,
// when input_fd is not -1, from that descriptor. A positive file_size_limit
// caps the size of every file it writes.
inline RunResult run(const fs::path& cwd, const std::vector<std::string>& args, long file_size_limit = 0,
                     int input_fd = -1) {
    return run_limited(cwd, args, RunLimits{file_size_limit}, input_fd);
}

// Runs the program with its output on a pipe and, once `ready()` holds
// (asked every 10 ms, for at most 20 s), runs `change` while the program
// goes on; then reads its output to the end. With `stall_output` the pipe is
// one full page before the program starts, but for `let_through` bytes, so
// the program stops at the first line it writes past them (each line is
// written as it ends), and stays there until the change is made. The status
// is the exit status, minus the signal that ended the program, or -1000 when
// `ready()` never held.
inline RunResult run_and_change_midway(const fs::path& cwd, const std::vector<std::string>& args,
                                       const std::function<bool()>& ready, const std::function<void(pid_t)>& change,
                                       bool stall_output = false, size_t let_through = 0) {
    int out[2];
    if (pipe(out) != 0) return {};
    size_t filler = 0;
    if (stall_output) {
        const int capacity = fcntl(out[1], F_SETPIPE_SZ, 4096);
        if (capacity <= 0 || size_t(capacity) <= let_through) return {};
        filler = size_t(capacity) - let_through;
        const std::string dots(filler, '.');
        if (write(out[1], dots.data(), filler) != ssize_t(filler)) return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        exec_program(cwd, args);
    }
    close(out[1]);
    bool changed = false;
    for (int waited_ms = 0; waited_ms < 20000; waited_ms += 10) {
        if (ready()) {
            change(child);
            changed = true;
            break;
        }
        usleep(10000);
    }
    RunResult r;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.out.append(buf, size_t(n));
    close(out[0]);
    r.out.erase(0, filler);
    int status = 0;
    waitpid(child, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
    if (!changed) r.status = -1000;
    return r;
}

// The lines of an extract run between its "Extracting N file(s)" line and
// its time line (or the end).
inline std::string file_lines(const std::string& out) {
    const size_t first = out.find('\n') + 1;
    const size_t time = out.rfind("Time ");
    return out.substr(first, (time == std::string::npos ? out.size() : time) - first);
}

using Names = std::vector<std::string>;

// The names in a directory, sorted.
inline Names names_in(const fs::path& dir) {
    Names names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every path below a directory, relative to it, sorted.
inline Names names_below(const fs::path& dir) {
    Names names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh empty directory, removed with everything in it at the end of the
// test.
struct ScratchDir {
    fs::path path;
    ScratchDir() {
        char pattern[] = "/tmp/vorlix_driver_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::permissions(path, fs::perms::all, ignored);
        fs::remove_all(path, ignored);
    }
    fs::path operator/(const std::string& name) const { return path / name; }
};

struct StoredFile {
    std::string name;
    std::string bytes;
};

// The header bytes for `files` at `level`.
inline std::string archive_header(int level, const std::vector<StoredFile>& files) {
    std::string h = "vorlix -" + std::to_string(level) + "\r\n";
    for (const StoredFile& f : files) h += std::to_string(f.bytes.size()) + "\t" + f.name + "\r\n";
    return h + "\x1a";
}

// One plain segment: kind 0, the length most significant byte first, bytes.
inline std::string plain_segment(const std::string& bytes) {
    const uint32_t n = uint32_t(bytes.size());
    std::string s(1, '\0');
    for (int shift = 24; shift >= 0; shift -= 8) s += char((n >> shift) & 255);
    return s + bytes;
}

// A level-0 archive as the program writes it for files without JPEG or x86
// content: each non-empty file one plain segment, stored as it is.
inline std::string level0_archive(const std::vector<StoredFile>& files) {
    std::string a = archive_header(0, files);
    for (const StoredFile& f : files)
        if (!f.bytes.empty()) a += plain_segment(f.bytes);
    return a;
}

// Text without JPEG or x86 patterns, of n bytes.
inline std::string text_bytes(size_t n, char seed = 'a') {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char(i % 61 == 60 ? '\n' : seed + char(i % 23));
    return s;
}

}  // namespace driver_test
