// SPDX-License-Identifier: LGPL-3.0-or-later
// The memory figures per level have one source, the table in
// driver/level_memory.h, from which the usage text is printed: the README's
// level table and the manual page's must state the same figures.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/level_memory.h"

using namespace vorlix;

namespace {

std::vector<std::string> lines_of(const std::string& relative_path) {
    std::ifstream in(std::string(VORLIX_SOURCE_DIR) + "/" + relative_path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "39-44 MB", or "under 10 MB" for level 0; `dash` is how the text writes '-'.
std::string figure(int level, const std::string& dash) {
    const LevelMemory& m = level_memory[level];
    if (level == 0) return "under 10 MB";
    return std::to_string(m.text_mb) + dash + std::to_string(m.most_mb) + " MB";
}

// The lines that start a level's row (`row_start`), each of which must hold
// `expected`; there must be exactly one.
void expect_one_row(const std::vector<std::string>& lines, const std::regex& row_start, const std::string& expected,
                    const std::string& what) {
    int rows = 0;
    for (const std::string& line : lines) {
        if (!std::regex_search(line, row_start)) continue;
        ++rows;
        EXPECT_NE(line.find(expected), std::string::npos) << what << ": " << line << "\nexpected " << expected;
    }
    EXPECT_EQ(rows, 1) << what;
}

TEST(MemoryFigures, ReadmeAndManualStateTheTableOfTheCode) {
    const std::vector<std::string> readme = lines_of("README.md");
    const std::vector<std::string> manual = lines_of("docs/vorlix.1");
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(manual.empty());
    for (int level = 0; level <= 9; ++level) {
        const std::string l = std::to_string(level);
        // README: | `-5` | what it models | 282-310 MB | speed |
        expect_one_row(readme, std::regex("^\\| `-" + l + "` \\|"), "| " + figure(level, "-") + " |",
                       "README level " + l);
        // Manual page: 5      282\-310 MB      about 40 KB/s
        expect_one_row(manual, std::regex("^" + l + " +[0-9u]"), " " + figure(level, "\\-") + " ",
                       "manual page level " + l);
    }
}

}  // namespace
