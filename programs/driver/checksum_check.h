// SPDX-License-Identifier: LGPL-3.0-or-later
// The check of an archive's files against its checksum list while they are
// decoded: the list (entry 0) is read as it is decoded, and every later
// entry is hashed and judged as its last byte is decoded.
#pragma once
#include <cstdint>

#include "driver/sha256.h"
#include "driver/dynamic_array.h"
#include "driver/extraction.h"

namespace vorlix {

enum class ChecksumVerdict : uint8_t { Unknown, Proven, Differs };

struct ChecksumCheck {
    int32_t count;
    const Array<const char*>& names;
    bool listed;           // entry 0 is stored under the list's name
    bool usable = false;   // ... and its text was read as this archive's list
    int32_t entry = -1;    // the entry being decoded
    Sha256 hasher;
    String list_text;
    Array<uint8_t> digests;
    Array<ChecksumVerdict> verdicts;
    int32_t proven_prefix = 0;  // entries 0 to proven_prefix - 1 are known proven
    EntryWatch watch;

    ChecksumCheck(int32_t count, const Array<const char*>& names);

    // The watch of entry i's decoding, or null where the archive is not
    // listed.
    const EntryWatch* begin(int32_t i);
    // The verdict on entry i, judged now where decoding did not (an empty
    // entry whose comparison decoded nothing).
    ChecksumVerdict verdict(int32_t i);
    // Whether every entry before i was proven (entry 0, the list, counts when
    // it was usable).
    bool proven_before(int32_t i);
    bool proven(int32_t i) const;
};

}  // namespace vorlix
