// SPDX-License-Identifier: LGPL-3.0-or-later
#include "driver/set_progress.h"

#include <cstdio>

namespace vorlix {

namespace {

std::string duration_text(double seconds) {
    char text[32];
    const int64_t s = int64_t(seconds + 0.5);
    if (s >= 3600)
        snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(s / 3600), int(s / 60 % 60), int(s % 60));
    else
        snprintf(text, sizeof text, "%d:%02d", int(s / 60), int(s % 60));
    return text;
}

}  // namespace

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
    const double left = done > 0 ? elapsed * double(total - done) / double(done) : 0;
    snprintf(head, sizeof head, "\r%3d%%, %s left, parts", int(total > 0 ? done * 100 / total : 100),
             done > 0 ? duration_text(left).c_str() : "?");
    if (line.size() > 60) line.resize(60);
    return head + line + "\033[K";
}

}  // namespace vorlix
