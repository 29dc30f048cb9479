// SPDX-License-Identifier: LGPL-3.0-or-later
// Selection of entries by stored name, through one hash look-up per entry.
#include "driver/entry_selection.h"

#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "driver/printable_name.h"

namespace vorlix {

int32_t select_entries(const char* archive_name, int32_t name_count, char** names, int32_t count,
                       const Array<const char*>& file_names, Array<uint8_t>& selected) {
    // Each name given, and whether an entry has it.
    std::unordered_map<std::string_view, bool> found;
    for (int32_t k = 0; k < name_count; ++k) found.emplace(names[k], false);
    selected.resize(count);
    for (int32_t i = 0; i < count; ++i) {
        const auto it = found.find(file_names[i]);
        selected[i] = it != found.end();
        if (selected[i]) it->second = true;
    }
    int32_t missing = 0;
    for (int32_t k = 0; k < name_count; ++k) {
        auto it = found.find(names[k]);
        if (it->second) continue;
        printf("%s: not found in %s\n", printable_name(names[k]).c_str(), printable_name(archive_name).c_str());
        it->second = true;  // reported once
        ++missing;
    }
    return missing;
}

}  // namespace vorlix
