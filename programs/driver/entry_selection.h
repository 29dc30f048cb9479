// SPDX-License-Identifier: LGPL-3.0-or-later
// The entries a run is asked for by their stored names.
#pragma once
#include <cstdint>

#include "driver/dynamic_array.h"

namespace vorlix {

// Marks in `selected` (resized to `count`) every entry whose stored name is
// exactly one of the `name_count` names; a name may select several entries
// (a hand-made archive can repeat one). Each name that no entry has is
// reported, once, as "NAME: not found in ARCHIVE". Returns how many names
// were not found.
int32_t select_entries(const char* archive_name, int32_t name_count, char** names, int32_t count,
                       const Array<const char*>& file_names, Array<uint8_t>& selected);

}  // namespace vorlix
