// SPDX-License-Identifier: LGPL-3.0-or-later
// The gathered entries in order: line k of the list text ("size TAB name CR
// LF") belongs to line k of the name list ("path LF").
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vorlix {

struct EntryLine {
    const char* line;      // the list line
    const char* line_end;  // its CR
    const char* path;      // the path line
    const char* path_end;  // its LF

    int64_t size() const { return strtoll(line, nullptr, 10); }
    std::string_view stored() const {
        const char* const name = static_cast<const char*>(memchr(line, '\t', size_t(line_end - line))) + 1;
        return {name, size_t(line_end - name)};
    }
    std::string_view read_from() const { return {path, size_t(path_end - path)}; }
    // The whole lines, their ends included.
    std::string_view list_line() const { return {line, size_t(line_end + 2 - line)}; }
    std::string_view path_line() const { return {path, size_t(path_end + 1 - path)}; }
};

// Walks the two texts line by line; they must stay unchanged meanwhile.
class EntryLines {
public:
    EntryLines(const char* list_text, const char* name_list) : line_(list_text), path_(name_list) {}

    // The next entry, or false after the last.
    bool next(EntryLine& entry) {
        if (!*line_) return false;
        entry = {line_, strstr(line_, "\r\n"), path_, strchr(path_, '\n')};
        line_ = entry.line_end + 2;
        path_ = entry.path_end + 1;
        return true;
    }

private:
    const char* line_;
    const char* path_;
};

}  // namespace vorlix
