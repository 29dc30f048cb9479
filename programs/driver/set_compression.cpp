// SPDX-License-Identifier: LGPL-3.0-or-later
#include "driver/set_compression.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "driver/run_end.h"
#include "driver/dynamic_array.h"
#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/duplicate_names.h"
#include "driver/input_gathering.h"
#include "driver/platform.h"
#include "driver/printable_name.h"
#include "driver/set_interrupts.h"
#include "driver/set_jobs.h"
#include "driver/set_members.h"
#include "driver/set_naming.h"
#include "driver/set_part_coding.h"
#include "driver/set_plan.h"
#include "driver/set_progress.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vorlix {

#ifndef _WIN32

namespace {

// Gathers the inputs as a single run does (its messages, its duplicate
// check). Returns the files, `problems` counting what was skipped.
std::vector<SetFile> gather_set_inputs(const std::vector<std::string>& inputs, int32_t& problems) {
    // Two texts in step: list_text has a line of size, tab, stored name and CR LF for each file,
    // and name_list has its path ended by a line feed.
    String list_text, name_list;
    int32_t count = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        String argument(inputs[i].c_str());
        const int32_t name_offset = prepare_input_argument(argument);
        // Tells an argument whose problem gather_argument has already counted from one that just
        // matched nothing, so that no problem is counted twice.
        const int32_t problems_before = problems;
        const int32_t added = gather_argument(list_text, name_list, argument.c_str(), name_offset, problems);
        count += added;
        // An archive name that names nothing is passed over silently.
        if (added == 0 && problems == problems_before && !(i == 0 && inputs.size() > 1)) {
            printf("%s: not found, skipping...\n", printable_name(argument.c_str()).c_str());
            ++problems;
        }
    }
    // The count returned here drives the loop below, which relies on both texts still having that
    // many lines in the same order.
    if (count > 0) count = drop_duplicate_names(list_text, name_list, problems);
    std::vector<SetFile> files;
    const char* line = list_text.c_str();
    const char* path = name_list.c_str();
    for (int32_t i = 0; i < count; ++i) {
        SetFile f;
        const char* tab = strchr(line, '\t');
        const char* end = strstr(tab, "\r\n");
        // For "120", a tab and "a.txt", strtoll stops at the tab and gives 120; the stored name is
        // what lies between the tab and the CR LF.
        f.size = strtoll(line, nullptr, 10);
        f.stored.assign(tab + 1, end);
        const char* path_end = strchr(path, '\n');
        f.path.assign(path, path_end);
        files.push_back(std::move(f));
        line = end + 2;
        path = path_end + 1;
    }
    return files;
}

// One part while it is being written. `name` is the temporary file's name, and empty means there
// is no temporary file to delete; the cleanup, discard_all and the renaming below all rely on
// that.
struct PendingPart {
    std::string final_name;
    std::string name;
    FILE* file = nullptr;
    bool replaces = false;  // a file of the final name exists
};

bool create_pending(PendingPart& p) {
    for (int32_t attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        // The names tried are NAME.tmp, then NAME.1.tmp up to NAME.99.tmp.
        snprintf(suffix, sizeof suffix, attempt == 0 ? ".tmp" : ".%d.tmp", int(attempt));
        p.name = p.final_name + suffix;
        // The "x" makes fopen fail with EEXIST instead of truncating a file that is already there;
        // only that error leads to another try. After a failure `name` still holds the last name
        // tried, which the caller must clear.
        p.file = fopen(p.name.c_str(), "wb+x");
        if (p.file) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// On a terminal: one line, redrawn, with every part in flight.
void draw_progress(const std::vector<std::unique_ptr<PartCoding>>& codings, const SetPlan& plan, double elapsed) {
    std::vector<PartProgress> parts;
    // The byte counts are read while the coding threads run. Relaxed order is enough, as they are
    // only displayed.
    for (const auto& c : codings)
        parts.push_back({c->index + 1, c->done.load(std::memory_order_relaxed), plan.parts[size_t(c->index)].bytes,
                         c->finished.load()});
    fputs(set_progress_line(parts, elapsed).c_str(), stdout);
    fflush(stdout);
}

}  // namespace

int32_t compress_set(const SetRequest& request) {
    const auto start = std::chrono::steady_clock::now();
    int32_t problems = 0;
    std::vector<SetFile> files = gather_set_inputs(request.inputs, problems);
    if (files.empty()) end_run("Nothing to compress\n");
    // Skipped inputs do not stop the set from being made, but the run then returns 1.
    int32_t status = problems > 0 ? 1 : 0;

    // --part K/N plans N parts whatever the machine has; -j is lowered to
    // what fits in memory here.
    int32_t jobs = request.jobs;
    if (request.only_part == 0) {
        const int32_t processors = processor_count();
        std::vector<int64_t> sizes;
        for (const SetFile& f : files) sizes.push_back(f.size);
        const std::vector<int64_t> held =
            largest_block_memory(sizes, request.level, temporary_files_in_memory(),
                                 request.jobs > 0 ? request.jobs : processors);
        const JobCount count = fit_jobs(request.jobs, request.level, processors, memory_available(), held);
        if (!count.note.empty()) printf("%s\n", count.note.c_str());
        jobs = count.jobs;
    }
    // The files are moved into the plan, so from here on only plan.files may be used.
    const SetPlan plan = plan_set(std::move(files), request.level, jobs);
    const int32_t parts = int32_t(plan.parts.size());
    int32_t cut = 0;
    // Counting only piece 1 counts a cut file once: a file in three pieces adds 1.
    for (const SetUnit& u : plan.units) cut += u.piece == 1 ? 1 : 0;
    // The plan can have fewer parts than were asked for. With --part 4/4 and a plan of three
    // parts, the run ends here before any file is created.
    if (request.only_part > parts) {
        printf("Part %d of %d: the plan of %s for -j %d has %d part(s); nothing to make\n", int(request.only_part),
               int(request.jobs), printable_name(request.archive_name.c_str()).c_str(), int(request.jobs), int(parts));
        return status;
    }
    std::vector<PendingPart> pending;
    std::vector<std::unique_ptr<PartCoding>> codings;
    for (int32_t k = 0; k < parts; ++k) {
        // With --part 2/3 only k = 1 passes, so pending and codings have one entry each, whose
        // index is 1. Entry i of one belongs to entry i of the other, but plan.parts must be
        // reached through the index.
        if (request.only_part != 0 && k + 1 != request.only_part) continue;
        PendingPart p;
        p.final_name = part_file_name(request.archive_name, k + 1, parts);
        // As a single archive: an existing part that could not be written in
        // place is not replaced either (a read-only file, a directory).
        if (FILE* existing = fopen(p.final_name.c_str(), "rb+")) {
            fclose(existing);
            p.replaces = true;
        } else if (errno != ENOENT) {
            print_system_error(p.final_name.c_str());
            // The message is empty because the problem has just been printed. No temporary file
            // exists yet, so there is nothing to clean up.
            end_run("");
        }
        pending.push_back(p);
        codings.push_back(std::make_unique<PartCoding>());
        codings.back()->index = k;
    }
    for (const PendingPart& p : pending)
        if (p.replaces) printf("Replacing the existing %s\n", printable_name(p.final_name.c_str()).c_str());
    printf("Creating set %s of %d part(s) with %d file(s)", printable_name(request.archive_name.c_str()).c_str(),
           int(parts), int(plan.files.size()));
    if (cut > 0) printf(", %d cut into pieces", int(cut));
    printf("...\n");
    // Parts of a set of another count are not this set's to remove.
    const std::vector<std::string> others = other_count_parts(request.archive_name, parts);
    if (!others.empty()) {
        std::string list;
        // At most four names are listed: six other parts give four names and "and 2 more".
        for (size_t i = 0; i < others.size() && i < 4; ++i)
            list += (i > 0 ? ", " : "") + printable_name(others[i].c_str());
        if (others.size() > 4) list += " and " + std::to_string(others.size() - 4) + " more";
        printf("Note: %s %s to a set of that name with another count of parts and %s left as %s\n", list.c_str(),
               others.size() > 1 ? "belong" : "belongs", others.size() > 1 ? "were" : "was",
               others.size() > 1 ? "they are" : "it is");
    }
    // Guards `pending`, which both this function and the interrupt cleanup use.
    std::mutex pending_lock;
    InterruptWatch watch;
    watch.cleanup = [&] {
        std::lock_guard<std::mutex> hold(pending_lock);
        for (PendingPart& p : pending)
            if (!p.name.empty()) unlink(p.name.c_str());
    };
    // Started before the first temporary file is created, so that an interrupt finds each one
    // listed. The cleanup refers to local variables, so every way out from here on stops the watch
    // first.
    start_interrupt_watch(watch);
    // Takes pending_lock itself, so it must be called after the caller's own lock has been
    // released; a std::mutex locked twice by one thread would hang. Clearing the names keeps a
    // later cleanup from deleting them again.
    auto discard_all = [&] {
        std::lock_guard<std::mutex> hold(pending_lock);
        for (PendingPart& p : pending) {
            if (p.file) fclose(p.file);
            p.file = nullptr;
            if (!p.name.empty()) remove(p.name.c_str());
            p.name.clear();
        }
    };
    bool created = true;
    int error = 0;
    std::string failed;
    {
        std::lock_guard<std::mutex> hold(pending_lock);
        for (PendingPart& p : pending) {
            // A part that replaces another keeps its permissions, as a single
            // archive does.
            if (create_pending(p) && (!p.replaces || copy_permissions(p.final_name.c_str(), p.file))) continue;
            // Kept here because the fclose and remove calls in discard_all can change errno before
            // the message is printed.
            error = errno;
            failed = p.final_name;
            // Without an open file, the name is only the last one tried and may belong to somebody
            // else's file, so it must not be removed. If only copying the permissions failed, the
            // file is ours and keeps its name.
            if (!p.file) p.name.clear();  // else removed with the others
            created = false;
            break;
        }
    }
    if (!created) {
        discard_all();
        stop_interrupt_watch(watch);
        errno = error;
        print_system_error(failed.c_str());
        end_run("");
    }

    // Keeps the threads' result lines and the redrawn progress line from mixing.
    std::mutex print_lock;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < codings.size(); ++i) {
        const SetPart& part = plan.parts[size_t(codings[i]->index)];
        printf("Part %d of %d: %s, %d entries, %lld bytes\n", int(codings[i]->index + 1), int(parts),
               printable_name(pending[i].final_name.c_str()).c_str(), int(part.unit_count + 1),
               static_cast<long long>(part.bytes));
    }
    // Under the quiet console stdout has no descriptor, so this is false and no progress line is
    // drawn.
    const bool terminal = isatty(fileno(stdout)) != 0;
    for (size_t i = 0; i < codings.size(); ++i) {
        // i is captured by value because the loop changes it. The rest is captured by reference
        // and outlives the threads, which are joined below; until then `pending` must keep its
        // size and its files.
        threads.emplace_back([&, i] {
            PartCoding& c = *codings[i];
            code_part(plan, pending[i].file, c);
            std::lock_guard<std::mutex> hold(print_lock);
            // Goes back to the line's start and erases the progress line, so that the result does
            // not land on top of it.
            if (terminal) printf("\r\033[K");
            if (c.ok)
                printf("Part %d of %d: %lld -> %llu in %1.2f sec, %llu bytes of memory\n", int(c.index + 1),
                       int(parts), static_cast<long long>(plan.parts[size_t(c.index)].bytes),
                       static_cast<unsigned long long>(c.archive_size), c.seconds,
                       static_cast<unsigned long long>(c.memory_peak));
            else
                printf("Part %d of %d: %s\n", int(c.index + 1), int(parts), c.error.c_str());
        });
    }
    for (;;) {
        bool all = true;
        // Checked before each sleep, so the loop ends at most about a quarter of a second after
        // the last part.
        for (const auto& c : codings) all = all && c->finished.load();
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (terminal) {
            std::lock_guard<std::mutex> hold(print_lock);
            draw_progress(codings, plan,
                          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    // A part can be finished before its thread has printed the result line; join waits for that
    // too, and afterwards the codings can be read without a lock.
    for (std::thread& t : threads) t.join();
    if (terminal) printf("\r\033[K");

    bool ok = true;
    uint64_t size = 0, memory = 0;
    int64_t input = 0;
    for (const auto& c : codings) {
        ok = ok && c->ok;
        size += c->archive_size;
        // Adds up each part's own peak, which need not have occurred at the same moment.
        memory += c->memory_peak;
        input += plan.parts[size_t(c->index)].bytes;
    }
    if (ok) {
        std::lock_guard<std::mutex> hold(pending_lock);
        for (PendingPart& p : pending) {
            FILE* f = p.file;
            // Cleared before closing, since fclose releases the stream even when it fails and
            // discard_all would otherwise close it again.
            p.file = nullptr;
            // Buffered data is written out here, so a full disk may show only now. All parts are
            // closed before the first one is renamed.
            if (fclose(f) != 0) {
                ok = false;
                print_system_error(p.final_name.c_str());
            }
        }
    }
    if (ok) {
        // Every part is complete: they take their names together.
        std::lock_guard<std::mutex> hold(pending_lock);
        for (PendingPart& p : pending) {
            if (!replace_file(p.name.c_str(), p.final_name.c_str())) {
                print_system_error(p.final_name.c_str());
                ok = false;
                break;
            }
            // The temporary name no longer exists; an empty name marks this part as renamed.
            p.name.clear();
        }
        // If the second of three parts cannot be renamed, the first is removed here under its
        // final name, and discard_all removes the other two under their temporary names. No
        // partial set of new parts is meant to remain.
        if (!ok)
            for (PendingPart& p : pending)
                if (p.name.empty()) remove(p.final_name.c_str());
    }
    if (!ok) {
        discard_all();
        stop_interrupt_watch(watch);
        end_run("");
    }
    stop_interrupt_watch(watch);
    // The count is of the parts made in this run, so it is 1 with --part.
    printf("%lld -> %llu in %d part(s)\n", static_cast<long long>(input), static_cast<unsigned long long>(size),
           int(codings.size()));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("Time %1.2f sec, used %llu bytes of memory (the sum of the parts' peaks)\n", seconds,
           static_cast<unsigned long long>(memory));
    return status;
}

#else

int32_t compress_set(const SetRequest&) { end_run("Archive sets (-j, --part) are not available in the Windows builds\n"); }

#endif

}  // namespace vorlix
