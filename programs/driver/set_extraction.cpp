// SPDX-License-Identifier: LGPL-3.0-or-later
#include "driver/set_extraction.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "driver/run_end.h"
#include "driver/dynamic_array.h"
#include "driver/archive_listing.h"
#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/printable_name.h"
#include "driver/quiet_console.h"
#include "driver/set_interrupts.h"
#include "driver/set_jobs.h"
#include "driver/set_members.h"
#include "driver/set_naming.h"
#include "driver/set_progress.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vorlix {

namespace {

// Set in the environment of the child runs: they read their part alone.
const char member_variable[] = "VORLIX_SET_MEMBER";
// The descriptor a child run reports its bytes done on, where the parent
// draws them.
const char progress_variable[] = "VORLIX_SET_PROGRESS";

}  // namespace

// Returns an empty note in two cases: when the variable that start_child sets for its child is
// present, and when the name does not parse as a part's. A set's child runs thus do not repeat the
// advice once per part.
std::string part_alone_note(const char* name) {
    PartName part;
    if (getenv(member_variable) || !parse_part_file_name(name, part)) return "";
    char text[64];
    snprintf(text, sizeof text, "Part %d of a set of %d: this run reads this part alone; ", int(part.part),
             int(part.parts));
    return text + std::string("vorlix -j 0 ") + printable_name(name) + " reads the whole set";
}

// Reads back the descriptor number that start_child put in the environment. The text must be one
// whole number above 2, so the three standard streams cannot be taken for the report pipe. "7"
// gives 7, while "7x", "" and "2" give -1. The member variable must be set as well.
int32_t set_part_progress_descriptor() {
#ifndef _WIN32
    const char* text = getenv(progress_variable);
    if (!getenv(member_variable) || !text) return -1;
    char* end = nullptr;
    const long fd = strtol(text, &end, 10);
    return end != text && *end == 0 && fd > 2 && fd < 1 << 20 ? int32_t(fd) : -1;
#else
    return -1;
#endif
}

#ifndef _WIN32

namespace {

// What the parent knows of one part's run; its index in the vector is the part's index in the set.
// A run that has ended has a status of 0 or more, and a descriptor of -1 means there is no pipe or
// it is already closed.
struct Child {
    pid_t pid = -1;
    // Stays -1 until the child is reaped. A part that need not run is given 0 beforehand, so it
    // counts as ended well without ever having a pid.
    int32_t status = -1;
    FILE* output = nullptr;  // Stdout: where the child's bytes wait
    int messages = -1;       // else: the pipe its console lines come through
    std::string line;        // the start of a line still coming
    int progress = -1;       // on a terminal: the pipe its bytes done come through
    std::string reported;    // the start of a report still coming
    int64_t done = 0;
    int64_t total = 0;       // the bytes of its part's entries
};

// The line of progress drawn on a terminal, if any, is blanked before a line
// of text.
struct ProgressLine {
    bool draw = false;
    // Set after each redraw and reset by clear(), so several lines of text in a row blank the
    // progress line once.
    bool drawn = false;
    void clear() {
        if (drawn) fputs(set_progress_clear, stdout);
        drawn = false;
    }
};

// Takes the child's latest report of its bytes done. Returns false at the
// pipe's end.
bool read_progress(Child& c) {
    char buffer[256];
    const ssize_t n = read(c.progress, buffer, sizeof buffer);
    // The pipe is non-blocking, so finding nothing to read is no end: the descriptor stays open
    // for the next round.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
        close(c.progress);
        c.progress = -1;
        return false;
    }
    c.reported.append(buffer, size_t(n));
    // Reports are numbers ended by newlines, and one read may bring several or cut one short. With
    // "100\n250\n3" held, end is 7 and the newline before it is at 3, so "250" is taken and "3"
    // stays for the next read.
    const size_t end = c.reported.rfind('\n');
    if (end == std::string::npos) return true;
    // The last whole report counts.
    const size_t before = end > 0 ? c.reported.rfind('\n', end - 1) : std::string::npos;
    const size_t from = before == std::string::npos ? 0 : before + 1;
    const long long done = strtoll(c.reported.substr(from, end - from).c_str(), nullptr, 10);
    // The count can grow but not fall, so an unreadable report, which parses as 0, does not set
    // the share back.
    if (done > c.done) c.done = done;
    c.reported.erase(0, end + 1);
    return true;
}

// Passes on the child's whole lines as they come: lines of parts decoded at
// once mix, but none is cut (the child draws no progress into a pipe).
// Returns false at the pipe's end.
bool pass_lines(Child& c, ProgressLine& progress) {
    char buffer[4096];
    const ssize_t n = read(c.messages, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
        // A last line without a newline is still printed, with one added, so the next part's text
        // starts on a line of its own.
        if (!c.line.empty()) {
            progress.clear();
            printf("%s\n", c.line.c_str());
        }
        c.line.clear();
        close(c.messages);
        c.messages = -1;
        return false;
    }
    // Bytes are gathered until a newline completes them. Reading "ab\ncd" prints "ab" and keeps
    // "cd", which the next read goes on from.
    c.line.append(buffer, size_t(n));
    size_t end;
    while ((end = c.line.find('\n')) != std::string::npos) {
        progress.clear();
        fwrite(c.line.data(), 1, end + 1, stdout);
        c.line.erase(0, end + 1);
    }
    fflush(stdout);
    return true;
}

// The children must run this same program, so its path comes from the /proc link. readlink()
// writes no ending zero, which is why one byte of the buffer is kept back for it.
std::string program_path() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "vorlix";
    path[n] = 0;
    return path;
}

// Starts one run of the program and returns its pid, or a negative value if fork() fails. With
// `output` the child's standard output goes to that file and `messages` becomes -1; without it,
// `messages` receives the read end of a pipe. The caller then owns the read ends and must close
// them.
pid_t start_child(const std::string& program, const std::vector<std::string>& args, FILE* output, int& messages,
                  int* progress) {
    int ends[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of the other children. The child's own end
    // survives because dup2() makes a copy without that flag.
    if (!output && pipe2(ends, O_CLOEXEC) != 0) ends[0] = ends[1] = -1;
    // The reports: a full pipe drops one rather than stop the child.
    int reports[2] = {-1, -1};
    if (progress && pipe2(reports, O_CLOEXEC | O_NONBLOCK) != 0) reports[0] = reports[1] = -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Text still in the parent's buffers goes out first, so it comes before whatever the child
    // writes to a stream they share.
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid != 0) {
        // The parent must give up its write ends: a pipe reports its end once no process holds it
        // open for writing, and the reading loop waits for that.
        if (ends[1] >= 0) close(ends[1]);
        messages = pid > 0 ? ends[0] : -1;
        if (pid < 0 && ends[0] >= 0) close(ends[0]);
        if (reports[1] >= 0) close(reports[1]);
        if (progress) *progress = pid > 0 ? reports[0] : -1;
        if (pid < 0 && reports[0] >= 0) close(reports[0]);
        return pid;
    }
    // The child: the signals the parent holds are its own again.
    sigset_t all;
    // A blocked signal mask passes through fork() and exec. Without this the child would keep
    // SIGTERM blocked, and the cleanup that sends it would wait for the part to finish by itself.
    sigfillset(&all);
    pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    if (output) dup2(fileno(output), 1);
    if (ends[1] >= 0) dup2(ends[1], 1);
    setenv(member_variable, "1", 1);
    // Clearing close-on-exec lets the descriptor live on in the new program under the same number,
    // which the variable tells it. Without a pipe the variable is removed, so a value inherited
    // from outside is not used.
    if (reports[1] >= 0 && fcntl(reports[1], F_SETFD, 0) == 0)
        setenv(progress_variable, std::to_string(reports[1]).c_str(), 1);
    else
        unsetenv(progress_variable);
    execv(program.c_str(), argv.data());
    // Reached when execv() fails. The status 127 makes the part count as failed, and _exit()
    // leaves without running the parent's exit handlers or writing its buffers again.
    _exit(127);
}

// A child ended by a signal has no exit code and counts as 1, so the result is 0 or more for every
// ended child and cannot be confused with the -1 of one still running.
int32_t exit_status_of(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1; }

// Copies up to the end of `from`. A true result does not yet mean the bytes reached the file,
// since some may wait in the buffer of `to`; the callers check fflush() or fclose() for that.
bool copy_stream(FILE* from, FILE* to) {
    char buffer[1 << 16];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, from)) > 0;)
        if (fwrite(buffer, 1, n, to) != n) return false;
    return !ferror(from);
}

// Joins the pieces of a cut file below `directory` into the file, or
// compares them with the file already there; the pieces are removed.
// Returns whether the file is whole (or identical).
bool join_pieces(const std::string& directory, const CutFile& cut, std::string& joining) {
    const std::string path = directory + cut.stored;
    const std::string shown = printable_name(cut.stored.c_str());
    const int32_t pieces = int32_t(cut.part_of_piece.size());
    // Pieces are numbered from 1 to `pieces`, unlike the vector of their parts, which starts at 0.
    auto piece_path = [&](int32_t k) { return directory + piece_name(cut.stored, k, pieces); };
    auto remove_pieces = [&] {
        for (int32_t k = 1; k <= pieces; ++k) remove(piece_path(k).c_str());
    };
    FILE* existing = fopen(path.c_str(), "rb");
    bool ok = true;
    if (existing) {
        // A file that is there is compared, never overwritten.
        for (int32_t k = 1; k <= pieces && ok; ++k) {
            FILE* piece = fopen(piece_path(k).c_str(), "rb");
            if (!piece) {
                ok = false;
                break;
            }
            char a[1 << 16], b[1 << 16];
            for (size_t n; ok && (n = fread(a, 1, sizeof a, piece)) > 0;)
                ok = fread(b, 1, n, existing) == n && memcmp(a, b, n) == 0;
            fclose(piece);
        }
        // After the last piece the existing file must end too. Without this check a file that
        // merely begins with the same bytes would pass as identical.
        ok = ok && fgetc(existing) == EOF;
        fclose(existing);
        remove_pieces();
        printf("%s %lld -> %s (joined from %d pieces)\n", shown.c_str(), static_cast<long long>(cut.size),
               ok ? "identical" : "differs", int(pieces));
        return ok;
    }
    // O_EXCL makes the creation fail if anything has the name by now, including a file that
    // fopen() could not read, so it is not truncated. O_NOFOLLOW refuses a symbolic link there.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!out) {
        print_system_error(path.c_str());
        if (fd >= 0) close(fd);
        remove_pieces();
        return false;
    }
    joining = path;
    for (int32_t k = 1; k <= pieces && ok; ++k) {
        FILE* piece = fopen(piece_path(k).c_str(), "rb");
        ok = piece && copy_stream(piece, out);
        if (piece) fclose(piece);
    }
    // fclose() stands first so that it runs after a failed copy too, and its result counts because
    // the last buffered bytes may be written only here.
    ok = fclose(out) == 0 && ok;
    if (!ok) {
        print_system_error(path.c_str());
        remove(path.c_str());
    }
    joining.clear();
    remove_pieces();
    if (ok)
        printf("%s %lld -> joined from %d pieces\n", shown.c_str(), static_cast<long long>(cut.size), int(pieces));
    return ok;
}

}  // namespace

bool read_set(const SetReadRequest& request, int32_t& status) {
    SetMembers set;
    if (!find_set_members(request.part_name, set)) return false;
    const auto start = std::chrono::steady_clock::now();
    // Failure is the answer until the end proves otherwise, so the early returns below need not
    // set it.
    status = 1;
    // With --stdout every message goes to standard error, from the first.
    FILE* data = nullptr;
    if (request.action == SetAction::Stdout) {
        data = take_standard_output();
        if (!data) {
            print_system_error("standard output");
            end_run("");
        }
    }
    const std::string shown = printable_name(set.archive.c_str());
    // Nothing has been started at this point. The return is true all the same: the name was a
    // part's, and the caller must not go on to read it as a single archive.
    if (!set.problems.empty()) {
        for (const std::string& line : set.problems) printf("%s\n", line.c_str());
        printf("Set %s of %d part(s) not read: every part must be there once\n", shown.c_str(), int(set.parts));
        return true;
    }
    // Listing needs no child runs: the parent reads the parts itself, one after another, which
    // keeps the output in part order.
    if (request.action == SetAction::List) {
        for (const SetMember& m : set.members) {
            FILE* f = fopen(m.file_name.c_str(), "rb");
            if (!f) {
                print_system_error(m.file_name.c_str());
                end_run("");
            }
            list_archive(f, m.file_name.c_str());
            fclose(f);
        }
        printf("Set %s: %d part(s)", shown.c_str(), int(set.parts));
        if (!set.cut_files.empty()) printf(", %d file(s) cut into pieces", int(set.cut_files.size()));
        printf("\n");
        status = 0;
        return true;
    }

    int32_t jobs = request.jobs;
    {
        // The first part's level stands for the whole set in the memory estimate. A request of 0
        // jobs becomes the processor count in fit_jobs, which may lower either figure to what
        // memory allows.
        const JobCount count = fit_jobs(request.jobs, set.members[0].level, processor_count(), memory_available());
        if (!count.note.empty()) printf("%s\n", count.note.c_str());
        jobs = count.jobs;
    }
    printf("Reading set %s: %d part(s), %d at once\n", shown.c_str(), int(set.parts),
           int(jobs < set.parts ? jobs : set.parts));

    const std::string program = program_path();
    std::vector<Child> children(set.members.size());
    std::mutex lock;
    std::string joining;
    String directory;
    output_directory(request.part_name.c_str(), request.directory, directory);
    const std::string dir = directory.c_str();  // Extract: where the files go
    InterruptWatch watch;
    // On a signal, every running child is told to stop before the first is waited for, so they
    // wind down together. Files are removed only after that, when no child is left to write them.
    // The lock keeps the list of children still meanwhile.
    watch.cleanup = [&] {
        std::lock_guard<std::mutex> hold(lock);
        for (Child& c : children)
            if (c.pid > 0 && c.status < 0) kill(c.pid, SIGTERM);
        for (Child& c : children)
            if (c.pid > 0 && c.status < 0) waitpid(c.pid, nullptr, 0);
        if (!joining.empty()) unlink(joining.c_str());
        if (request.action == SetAction::Extract)
            for (const SetMember& m : set.members) unlink((dir + m.names[0]).c_str());
    };
    start_interrupt_watch(watch);
    // `next` is the first part not yet started, `running` counts children started and not yet
    // reaped, and `streamed` counts the parts whose end was dealt with in part order.
    size_t next = 0, running = 0, streamed = 0;
    bool write_failed = false;
    bool name_missing = false;  // the other names are still written
    // --stdout with names: each part is asked only for those it holds (a cut
    // file's pieces for its name), and a part that holds none is passed.
    std::vector<std::vector<std::string>> asked(children.size());
    if (request.action == SetAction::Stdout && !request.names.empty()) {
        for (const std::string& name : request.names) {
            bool found = false;
            for (size_t k = 0; k < set.members.size(); ++k)
                for (size_t i = 1; i < set.members[k].names.size(); ++i) {
                    const std::string& stored = set.members[k].names[i];
                    PieceName piece;
                    if (stored == name || (parse_piece_name(stored, piece) && piece.stored == name)) {
                        asked[k].push_back(stored);
                        found = true;
                    }
                }
            if (!found) {
                printf("%s: not found in %s\n", printable_name(name.c_str()).c_str(), shown.c_str());
                name_missing = true;
            }
        }
        // A status of 0 without a pid makes the loop below skip the start of this part and still
        // move past it when output is passed on in order.
        for (size_t k = 0; k < children.size(); ++k)
            if (asked[k].empty()) children[k].status = 0;
    }
    // On a terminal, one line with the share of the set decoded, redrawn;
    // --stdout leaves the console to the parts' own lines.
    ProgressLine progress;
    progress.draw = request.action != SetAction::Stdout && output_is_terminal() && !quiet_console_active();
    auto last_draw = std::chrono::steady_clock::now();
    for (size_t k = 0; k < children.size(); ++k)
        for (const int64_t size : set.members[k].sizes) children[k].total += size;
    // A child's pipe can hold lines after the child itself has been reaped, so the main loop must
    // go on until each message pipe has been read to its end.
    auto lines_open = [&] {
        for (const Child& c : children)
            if (c.messages >= 0) return true;
        return false;
    };
    // Each round fills the free job slots, waits briefly for pipe data, passes on lines and
    // reports, reaps ended children, redraws the progress and deals with finished parts in order.
    while (streamed < children.size() || running > 0 || lines_open()) {
        while (next < children.size() && int32_t(running) < jobs) {
            if (children[next].status == 0) {
                ++next;
                continue;
            }
            std::vector<std::string> args;
            const std::string& part = set.members[next].file_name;
            switch (request.action) {
                case SetAction::Extract:
                    args = {"-d", part};
                    if (request.directory) args.push_back(request.directory);
                    break;
                case SetAction::Test:
                    args = {"--test", part};
                    break;
                default:
                    args = {"--stdout", part};
                    for (const std::string& n : asked[next]) args.push_back(n);
                    // Parts may finish in any order, so each one's bytes wait in a temporary file
                    // of its own until the parts before it have been written.
                    children[next].output = tmpfile();
                    if (!children[next].output) {
                        print_system_error("tmpfile");
                        write_failed = true;
                    }
                    break;
            }
            {
                // The lock covers both the fork and the storing of the pid. Otherwise a signal in
                // between would let the cleanup miss a child that had just started.
                std::lock_guard<std::mutex> hold(lock);
                Child& c = children[next];
                c.pid = start_child(program, args, c.output, c.messages, progress.draw ? &c.progress : nullptr);
            }
            ++next;
            ++running;
        }
        std::vector<pollfd> fds;
        for (const Child& c : children) {
            if (c.messages >= 0) fds.push_back({c.messages, POLLIN, 0});
            if (c.progress >= 0) fds.push_back({c.progress, POLLIN, 0});
        }
        // Waits at most 100 ms. With no pipe open, as in a --stdout run, the list is empty and the
        // call is a plain pause, which sets the pace for reaping.
        poll(fds.data(), nfds_t(fds.size()), 100);
        for (Child& c : children) {
            if (c.messages >= 0) {
                pollfd one = {c.messages, POLLIN, 0};
                // The message pipe blocks on an empty read, so each pipe is asked again, without
                // waiting, just before it is read. One silent child then cannot hold up the
                // others.
                if (poll(&one, 1, 0) > 0) pass_lines(c, progress);
            }
            if (c.progress >= 0) {
                pollfd one = {c.progress, POLLIN, 0};
                if (poll(&one, 1, 0) > 0) read_progress(c);
            }
        }
        // Several children may have ended since the last round, so reaping goes on until none is
        // ready. WNOHANG keeps it from waiting for those still at work.
        for (int raw = 0; running > 0;) {
            const pid_t done = waitpid(-1, &raw, WNOHANG);
            if (done <= 0) break;
            std::lock_guard<std::mutex> hold(lock);
            for (Child& c : children)
                if (c.pid == done) c.status = exit_status_of(raw);
            --running;
        }
        if (progress.draw && std::chrono::steady_clock::now() - last_draw >= std::chrono::milliseconds(250)) {
            last_draw = std::chrono::steady_clock::now();
            std::vector<PartProgress> parts;
            for (size_t k = 0; k < children.size(); ++k) {
                const Child& c = children[k];
                const bool ended = c.status >= 0;
                // A part that ended well counts in full even if its last reports were dropped; a
                // failed one keeps the last count it reported.
                parts.push_back({int32_t(k + 1), ended && c.status == 0 ? c.total : c.done, c.total,
                                 ended || c.pid <= 0});
            }
            fputs(set_progress_line(parts, std::chrono::duration<double>(last_draw - start).count()).c_str(), stdout);
            fflush(stdout);
            progress.drawn = true;
        }
        // Standard output gets each part's bytes in part order, once its run
        // has ended well.
        while (streamed < children.size() && children[streamed].status >= 0) {
            Child& c = children[streamed++];
            if (request.action != SetAction::Stdout) continue;
            if (c.status == 0 && !write_failed && c.output) {
                rewind(c.output);
                if (!copy_stream(c.output, data) || fflush(data) != 0) write_failed = true;
            }
            if (c.output) fclose(c.output);
            c.output = nullptr;
            if (c.status != 0) write_failed = true;
        }
    }

    progress.clear();
    // The loop does not wait for the report pipes to end, so some may still be open here.
    for (Child& c : children)
        if (c.progress >= 0) close(c.progress);
    bool ok = !write_failed && !name_missing;
    std::vector<bool> part_ok(children.size());
    for (size_t k = 0; k < children.size(); ++k) {
        part_ok[k] = children[k].status == 0;
        if (!part_ok[k]) {
            ok = false;
            printf("Part %d of %d: %s failed\n", int(k + 1), int(set.parts),
                   printable_name(set.members[k].file_name.c_str()).c_str());
        }
    }
    if (request.action == SetAction::Extract) {
        for (size_t k = 0; k < set.members.size(); ++k)
            remove((dir + set.members[k].names[0]).c_str());
        for (const CutFile& cut : set.cut_files) {
            bool whole = true;
            // `part_of_piece` holds part indexes counted from 0, the same as `part_ok`. One failed
            // part among those that hold the pieces is enough to give up the file.
            for (int32_t p : cut.part_of_piece) whole = whole && part_ok[size_t(p)];
            if (whole) {
                // Held during the whole join, so a cleanup begun by a signal waits until this file
                // is finished or removed.
                std::lock_guard<std::mutex> hold(lock);
                // The join stands before `ok` in the condition, so the remaining cut files are
                // still joined after an earlier failure.
                ok = join_pieces(dir, cut, joining) && ok;
            } else {
                for (size_t p = 0; p < cut.part_of_piece.size(); ++p)
                    remove((dir + piece_name(cut.stored, int32_t(p + 1), int32_t(cut.part_of_piece.size()))).c_str());
                printf("%s: not extracted, a part that holds one of its pieces failed\n",
                       printable_name(cut.stored.c_str()).c_str());
            }
        }
    }
    stop_interrupt_watch(watch);
    // Closing can bring up a write error that was not seen before, so it still decides the exit
    // status.
    if (data && fclose(data) != 0) {
        print_system_error("standard output");
        ok = false;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("Set %s: %d part(s) %s in %1.2f sec\n", shown.c_str(), int(set.parts), ok ? "done" : "NOT all done",
           seconds);
    status = ok ? 0 : 1;
    return true;
}

#else

// Returns true for a part's name although nothing is read, so the caller does not fall back on
// reading it as a single archive.
bool read_set(const SetReadRequest& request, int32_t& status) {
    PartName part;
    if (!parse_part_file_name(request.part_name, part)) return false;
    printf("Archive sets (-j) are not available in the Windows builds\n");
    status = 1;
    return true;
}

#endif

}  // namespace vorlix
