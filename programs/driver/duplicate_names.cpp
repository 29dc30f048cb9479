// SPDX-License-Identifier: LGPL-3.0-or-later
// Detection of stored names that gathering produced more than once.
#include "driver/duplicate_names.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "driver/entry_lines.h"
#include "driver/printable_name.h"
#include "driver/platform.h"

namespace vorlix {

int32_t drop_duplicate_names(String& list_text, String& name_list, int32_t& problems) {
    // Line k of list_text ("size TAB name CR LF") belongs to line k of
    // name_list ("path LF"). Kept lines are copied, so that the views into
    // the old texts stay valid to the end.
    std::unordered_map<std::string_view, std::string_view> first_path_of;
    String kept_list, kept_names;
    int32_t kept = 0;
    EntryLines lines(list_text.c_str(), name_list.c_str());
    for (EntryLine entry; lines.next(entry);) {
        const std::string_view stored = entry.stored();
        const auto [first, is_new] = first_path_of.emplace(stored, entry.read_from());
        const std::string this_path(entry.read_from()), first_path(first->second);
        if (is_new) {
            kept_list.append(std::string(entry.list_line()).c_str());
            kept_names.append(std::string(entry.path_line()).c_str());
            ++kept;
        } else if (same_file(this_path.c_str(), first_path.c_str())) {
            printf("%s: same file as %s, stored once\n", printable_name(this_path.c_str()).c_str(),
                   printable_name(first_path.c_str()).c_str());
        } else {
            printf("%s: stored name %s is taken by %s, skipping...\n", printable_name(this_path.c_str()).c_str(),
                   printable_name(std::string(stored).c_str()).c_str(), printable_name(first_path.c_str()).c_str());
            ++problems;
        }
    }
    list_text.assign(kept_list.c_str());
    name_list.assign(kept_names.c_str());
    return kept;
}

}  // namespace vorlix
