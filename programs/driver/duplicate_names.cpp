// SPDX-License-Identifier: LGPL-3.0-or-later
// Detection of stored names that gathering produced more than once.
#include "driver/duplicate_names.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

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
    const char* line = list_text.c_str();
    const char* path = name_list.c_str();
    while (*line) {
        const char* const line_end = strstr(line, "\r\n");
        const char* const path_end = strchr(path, '\n');
        const char* const name = static_cast<const char*>(memchr(line, '\t', size_t(line_end - line))) + 1;
        const std::string_view stored(name, size_t(line_end - name));
        const std::string_view read_from(path, size_t(path_end - path));
        const auto [first, is_new] = first_path_of.emplace(stored, read_from);
        const std::string this_path(read_from), first_path(first->second);
        if (is_new) {
            kept_list.append(std::string(line, size_t(line_end + 2 - line)).c_str());
            kept_names.append(std::string(path, size_t(path_end + 1 - path)).c_str());
            ++kept;
        } else if (same_file(this_path.c_str(), first_path.c_str())) {
            printf("%s: same file as %s, stored once\n", printable_name(this_path.c_str()).c_str(),
                   printable_name(first_path.c_str()).c_str());
        } else {
            printf("%s: stored name %s is taken by %s, skipping...\n", printable_name(this_path.c_str()).c_str(),
                   printable_name(std::string(stored).c_str()).c_str(), printable_name(first_path.c_str()).c_str());
            ++problems;
        }
        line = line_end + 2;
        path = path_end + 1;
    }
    list_text.assign(kept_list.c_str());
    name_list.assign(kept_names.c_str());
    return kept;
}

}  // namespace vorlix
