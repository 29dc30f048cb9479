// SPDX-License-Identifier: LGPL-3.0-or-later
// The one line a terminal shows while the parts of a set are coded or
// decoded: the set's share done, the time left and each part in flight's
// share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vorlix {

struct PartProgress {
    int32_t part = 0;  // from 1
    int64_t done = 0;
    int64_t total = 0;
    bool finished = false;
};

// "\r 42%, 1:23 left, parts 1:40% 2:30%" and the code that blanks the rest of
// the terminal's line; `elapsed` seconds since the parts started.
std::string set_progress_line(const std::vector<PartProgress>& parts, double elapsed);

// What blanks the line that set_progress_line drew, before a line of text.
inline const char set_progress_clear[] = "\r\033[K";

}  // namespace vorlix
