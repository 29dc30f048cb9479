// SPDX-License-Identifier: LGPL-3.0-or-later
// Failures end the run by throwing a message; an empty message means the
// problem was already reported.
#pragma once

namespace vorlix {

struct RunFailure {
    const char* message;
};

[[noreturn]] inline void fail(const char* message) { throw RunFailure{message}; }

}  // namespace vorlix
