// SPDX-License-Identifier: LGPL-3.0-or-later
// The check of an archive's files against its checksum list while they are
// decoded: the list (entry 0) is read as it is decoded, and every later
// entry is hashed and judged as its last byte is decoded.
#pragma once
#include <cstdint>

#include "base/sha256.h"
#include "base/tracked_array.h"
#include "transform/coding_session.h"

namespace vorlix {

enum class ChecksumVerdict : uint8_t { Unknown, Proven, Differs };

struct ChecksumCheck {
    int32_t count;
    const TrackedArray<char*>& names;
    bool listed;           // entry 0 is stored under the list's name
    bool usable = false;   // ... and its text was read as this archive's list
    int32_t entry = -1;    // the entry being decoded
    Sha256 hasher;
    TrackedString list_text;
    TrackedArray<uint8_t> digests;
    TrackedArray<ChecksumVerdict> verdicts;
    int32_t proven_prefix = 0;  // entries 0 to proven_prefix - 1 are known proven

    ChecksumCheck(int32_t count, const TrackedArray<char*>& names);

    // Watches the session's decoding of entry i (only where the archive is listed).
    void begin(CodingSession& session, int32_t i);
    // The verdict on entry i, judged now where decoding did not (an empty
    // entry whose comparison decoded nothing).
    ChecksumVerdict verdict(int32_t i);
    // Whether every entry before i was proven (entry 0, the list, counts when
    // it was usable).
    bool proven_before(int32_t i);
    bool proven(int32_t i) const;
};

}  // namespace vorlix
