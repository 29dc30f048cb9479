// SPDX-License-Identifier: LGPL-3.0-or-later
// A run ends by throwing a message; an empty message means the problem was
// already reported.
#pragma once

namespace vorlix {

struct RunEnd {
    const char* message;
};

[[noreturn]] inline void end_run(const char* message) { throw RunEnd{message}; }

}  // namespace vorlix
