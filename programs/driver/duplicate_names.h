// SPDX-License-Identifier: LGPL-3.0-or-later
// Entries that would share a stored name: extraction could only ever write
// the first of them.
#pragma once
#include <cstdint>

#include "driver/dynamic_array.h"

namespace vorlix {

// Keeps the first entry of every stored name in list_text and name_list (as
// gathering built them) and leaves out each later one: with a note when it is
// the same file reached again, else reported with both paths and counted in
// `problems`. Returns the number of entries kept.
int32_t drop_duplicate_names(String& list_text, String& name_list, int32_t& problems);

}  // namespace vorlix
