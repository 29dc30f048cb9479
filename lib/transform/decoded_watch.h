// SPDX-License-Identifier: LGPL-3.0-or-later
// What an entry's decoding shows a watcher: every decoded byte, and the end
// of the entry, where the watcher may find it wrong.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vorlix {

struct DecodedWatch {
    void (*see)(void* user, const uint8_t* bytes, size_t n) = nullptr;
    // After the entry's last byte, before it is handed on: false when the
    // entry's bytes are wrong.
    bool (*judge)(void* user) = nullptr;
    void* user = nullptr;
};

}  // namespace vorlix
