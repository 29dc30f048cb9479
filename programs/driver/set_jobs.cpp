// SPDX-License-Identifier: LGPL-3.0-or-later
#include "driver/set_jobs.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "driver/level_memory.h"

#if defined(__linux__)
#include <sched.h>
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
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int32_t(n) : 1;
}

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

int64_t part_memory_peak(int32_t level) { return int64_t(level_memory[level].most_mb) * 1000000; }

JobCount fit_jobs(int32_t asked, int32_t level, int32_t processors, int64_t available) {
    JobCount count;
    count.jobs = asked > 0 ? asked : processors;
    const int64_t peak = part_memory_peak(level);
    if (available < 0 || peak <= 0) return count;
    const int64_t fit = available / peak > 0 ? available / peak : 1;
    if (fit >= count.jobs) return count;
    char text[200];
    snprintf(text, sizeof text, "%d parts at once lowered to %d: each part at level %d needs %lld MB, %lld MB available",
             int(count.jobs), int(fit), int(level), static_cast<long long>(peak / 1000000),
             static_cast<long long>(available / 1000000));
    count.jobs = int32_t(fit);
    count.note = text;
    return count;
}

}  // namespace vorlix
