// SPDX-License-Identifier: LGPL-3.0-or-later
#include "driver/set_name_list.h"

#include <cstdio>
#include <cstring>

namespace vorlix {

// Names read before an error stay in `names`, so a false return can leave it partly filled.
bool read_name_list(const char* file, bool null_ended, std::vector<std::string>& names) {
    const bool standard_input = strcmp(file, "-") == 0;
    FILE* in = standard_input ? stdin : fopen(file, "rb");
    if (!in) return false;
    const int end = null_ended ? 0 : '\n';
    std::string name;
    // `c` is an int so that a byte of 0xFF is not taken for EOF.
    for (int c; (c = getc(in)) != EOF;) {
        if (c != end) {
            name += char(c);
            continue;
        }
        if (!null_ended && !name.empty() && name.back() == '\r') name.pop_back();
        if (!name.empty()) names.push_back(name);
        name.clear();
    }
    // The last name may lack its ending and gets the same treatment here: "a\nb" gives both a and
    // b.
    if (!null_ended && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(name);
    const bool ok = !ferror(in);
    if (!standard_input) fclose(in);
    return ok;
}

}  // namespace vorlix
