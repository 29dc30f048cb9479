// SPDX-License-Identifier: LGPL-3.0-or-later
#include "driver/set_progress.h"

#include <cstdio>

#include "driver/progress.h"

namespace vorlix {

// Adds up the bytes of all parts, finished ones included, gives each unfinished part a percentage
// field of its own, and puts the set's percentage and time left in front.
std::string set_progress_line(const std::vector<PartProgress>& parts, double elapsed) {
    int64_t done = 0, total = 0;
    std::string line;
    for (const PartProgress& p : parts) {
        const int64_t d = p.done < p.total ? p.done : p.total;
        done += d;
        total += p.total;
        if (!p.finished) {
            char field[32];
            snprintf(field, sizeof field, " %d:%d%%", int(p.part), int(p.total > 0 ? d * 100 / p.total : 100));
            line += field;
        }
    }
    char head[96];
    // Takes the rest to go at the average speed so far: 25 of 100 bytes after 10 seconds leave 30
    // seconds.
    const double left = done > 0 ? elapsed * double(total - done) / double(done) : 0;
    snprintf(head, sizeof head, "\r%3d%%, %s left, parts", int(total > 0 ? done * 100 / total : 100),
             done > 0 ? duration_text(int64_t(left + 0.5)).c_str() : "?");
    // Only the part fields are cut, so the erase code still ends the line.
    if (line.size() > 60) line.resize(60);
    return head + line + "\033[K";
}

}  // namespace vorlix
