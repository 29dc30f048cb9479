// SPDX-License-Identifier: LGPL-3.0-or-later
#include "driver/set_jobs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "driver/level_memory.h"
#include "driver/set_plan.h"

#if defined(__linux__)
#include <sched.h>
#include <sys/vfs.h>
#endif

namespace vorlix {

namespace {

// The first number after `key` in the file, or -1.
int64_t read_number(const char* path, const char* key) {
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    char line[256];
    int64_t value = -1;
    while (fgets(line, sizeof line, f)) {
        // An empty key matches the first line, which suits files that hold just one number.
        if (strncmp(line, key, strlen(key)) != 0) continue;
        long long v;
        if (sscanf(line + strlen(key), "%lld", &v) == 1) value = v;
        break;
    }
    fclose(f);
    return value;
}

}  // namespace

int32_t processor_count() {
#if defined(__linux__)
    // Counts the processors this process may run on: bound to 4 of 16, it gives 4.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int32_t(n) : 1;
}

// Gives bytes, the smaller of what the system and the control group leave, or -1 when neither can
// be read. The figure in /proc/meminfo is in kB, hence the 1024.
int64_t memory_available() {
    int64_t available = read_number("/proc/meminfo", "MemAvailable:");
    if (available >= 0) available *= 1024;
    // "max" reads as no number: no limit.
    const int64_t limit = read_number("/sys/fs/cgroup/memory.max", "");
    if (limit >= 0) {
        const int64_t used = read_number("/sys/fs/cgroup/memory.current", "");
        const int64_t left = used >= 0 && used < limit ? limit - used : limit;
        if (available < 0 || left < available) available = left;
    }
    return available;
}

bool temporary_files_in_memory() {
#if defined(__linux__)
    // tmpfile() makes its files in /tmp whatever TMPDIR says.
    struct statfs fs;
    if (statfs("/tmp", &fs) != 0) return false;
    const unsigned long type = static_cast<unsigned long>(fs.f_type);
    return type == 0x01021994ul || type == 0x858458f6ul;  // tmpfs, ramfs
#else
    return false;
#endif
}

int64_t part_memory_peak(int32_t level) {
    // The table counts in units of 1000000 bytes. An entry of 0 still gives 1000000, so a part is
    // not planned as free of cost.
    const int64_t models = int64_t(level_memory[level].most_mb) * 1000000;
    return models > 0 ? models : 1000000;
}

int64_t block_memory(int32_t level, int64_t size, bool temporary_in_memory) {
    const int64_t block = set_block_size(level);
    const int64_t n = size < block ? size : block;
    if (n <= 0) return 0;
    // The segment stream: a 13-byte header for every 832 bytes at most, as
    // the coder's room for it.
    const int64_t stream = n + n / 64 + 256;
    if (level == 0) return 5 + n + stream;
    return temporary_in_memory ? stream : 0;
}

std::vector<int64_t> largest_block_memory(const std::vector<int64_t>& sizes, int32_t level, bool temporary_in_memory,
                                          int32_t count) {
    const int64_t block = set_block_size(level);
    std::vector<int64_t> held;
    for (const int64_t size : sizes) {
        const int64_t bytes = block_memory(level, size, temporary_in_memory);
        if (bytes <= 0) continue;
        // Rounds up: 250 bytes in blocks of 100 make 3, and the last counts as much as a full one.
        // Adding more than `count` entries for one input would be useless, as no more are kept.
        const int64_t blocks = (size + block - 1) / block;
        for (int64_t k = 0; k < blocks && k < count; ++k) held.push_back(bytes);
    }
    // Largest first, because fit_jobs charges the entries to its parts in this order and so plans
    // for the worst mix.
    std::sort(held.begin(), held.end(), std::greater<int64_t>());
    if (held.size() > size_t(count > 0 ? count : 0)) held.resize(size_t(count > 0 ? count : 0));
    return held;
}

JobCount fit_jobs(int32_t asked, int32_t level, int32_t processors, int64_t available,
                  const std::vector<int64_t>& held) {
    JobCount count;
    count.jobs = asked > 0 ? asked : processors;
    // Without a memory figure the wanted number stands.
    if (available < 0) return count;
    const int64_t peak = part_memory_peak(level);
    // The most parts whose peaks fit, with the largest blocks held by the
    // first of them.
    int32_t fit = 0;
    int64_t used = 0;
    // With 1000 MB available, a peak of 300 and held blocks of 200 and 100, the first part takes
    // 500 and the second 400; a third would bring 1200, so 2 fit.
    while (fit < count.jobs) {
        const int64_t next = peak + (size_t(fit) < held.size() ? held[size_t(fit)] : 0);
        if (used + next > available) break;
        used += next;
        ++fit;
    }
    if (fit >= count.jobs) return count;
    // One part is allowed even if it does not fit, or nothing would run.
    if (fit < 1) fit = 1;
    const int64_t largest = peak + (held.empty() ? 0 : held[0]);
    char text[240];
    // The need is rounded up and the available memory down, so the message does not make a
    // shortage look like a fit.
    snprintf(text, sizeof text, "%d parts at once lowered to %d: each part at level %d needs %s%lld MB, %lld MB available",
             int(count.jobs), int(fit), int(level), largest > peak ? "up to " : "",
             static_cast<long long>((largest + 999999) / 1000000), static_cast<long long>(available / 1000000));
    count.jobs = fit;
    count.note = text;
    return count;
}

}  // namespace vorlix
