// SPDX-License-Identifier: LGPL-3.0-or-later
// The values the option parser stores for the run, for the options whose
// effect other tests do not show (the set options are acted on elsewhere).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run_options.h"

using namespace vorlix;

namespace {

// Parses `args` (the program name prepended); the error text or "".
std::string parse(std::vector<std::string> args, RunOptions& options) {
    // Index 0 holds the program name, as in main's argv, so the count handed to the parser is one
    // more than the arguments a test lists.
    args.insert(args.begin(), "vorlix");
    static std::vector<std::string> kept;  // options.names points into these
    static std::vector<char*> argv;
    kept = args;
    // Rebuilt once kept has its final strings, because each pointer leads into one of them. The
    // next call replaces those strings, so a test must be done with the pointers in one result
    // before it parses again.
    argv.clear();
    for (std::string& a : kept) argv.push_back(a.data());
    argv.push_back(nullptr);
    const char* error = parse_run_options(int32_t(kept.size()), argv.data(), options);
    return error ? error : "";
}

// The expected option_count counts argument words, not options: -j 0 takes two words and -j12 one.
// Options end at the first name or at --, so -0 a -j 4 leaves jobs at -1 and gives three names.
TEST(RunOptions, StoresEveryValueAndWhereTheNamesBegin) {
    const struct {
        std::vector<std::string> args;
        int32_t jobs, part, part_count;
        const char* files_from;
        bool null_names;
        int32_t level;
        RunCommand command;
        int32_t option_count;
        const char* first_name;  // null: no names
    } cases[] = {
        {{"a"}, -1, 0, 0, nullptr, false, -1, RunCommand::Archive, 0, "a"},
        {{"-j", "0", "x.vorlix"}, 0, 0, 0, nullptr, false, -1, RunCommand::Archive, 2, "x.vorlix"},
        {{"-j12", "-d", "x.vorlix", "out"}, 12, 0, 0, nullptr, false, -1, RunCommand::Extract, 2, "x.vorlix"},
        {{"--jobs=3", "--list", "x.vorlix"}, 3, 0, 0, nullptr, false, -1, RunCommand::List, 2, "x.vorlix"},
        {{"-7", "--part", "2/5", "set"}, -1, 2, 5, nullptr, false, 7, RunCommand::Archive, 3, "set"},
        {{"--part=5/5", "set"}, -1, 5, 5, nullptr, false, -1, RunCommand::Archive, 1, "set"},
        {{"--files-from", "-", "--null", "set"}, -1, 0, 0, "-", true, -1, RunCommand::Archive, 3, "set"},
        {{"--files-from=list", "--", "-j"}, -1, 0, 0, "list", false, -1, RunCommand::Archive, 2, "-j"},
        {{"--jobs", "4", "-3"}, 4, 0, 0, nullptr, false, 3, RunCommand::Archive, 3, nullptr},
        {{"-0", "a", "-j", "4"}, -1, 0, 0, nullptr, false, 0, RunCommand::Archive, 1, "a"},
    };
    for (const auto& c : cases) {
        RunOptions o;
        const std::string where = c.args[0] + " (" + std::to_string(c.args.size()) + " arguments)";
        ASSERT_EQ(parse(c.args, o), "") << where;
        EXPECT_EQ(o.jobs, c.jobs) << where;
        EXPECT_EQ(o.part, c.part) << where;
        EXPECT_EQ(o.part_count, c.part_count) << where;
        EXPECT_STREQ(o.files_from, c.files_from) << where;
        EXPECT_EQ(o.null_names, c.null_names) << where;
        EXPECT_EQ(o.level, c.level) << where;
        EXPECT_EQ(o.command, c.command) << where;
        EXPECT_EQ(o.option_count, c.option_count) << where;
        // Whatever is not an option word must be a name: --files-from=list -- -j has three words,
        // two of them counted as options, which leaves the one name -j.
        EXPECT_EQ(o.name_count, int32_t(c.args.size()) - c.option_count) << where;
        // names[0] is read only when there is a name. Otherwise null is compared, and EXPECT_STREQ
        // takes two null pointers as equal.
        EXPECT_STREQ(o.name_count > 0 ? o.names[0] : nullptr, c.first_name) << where;
    }
}

TEST(RunOptions, CompressOptionsAndQuiet) {
    RunOptions o;
    ASSERT_EQ(parse({"--quiet", "-5", "--stdin", "dir.tar", "backup"}, o), "");
    EXPECT_TRUE(o.quiet);
    EXPECT_STREQ(o.stdin_name, "dir.tar");
    EXPECT_FALSE(o.archive_to_stdout);
    EXPECT_EQ(o.name_count, 1);
    // Parsing into the same object must start again from the defaults: quiet was true after the
    // first parse and has to be false after this one.
    ASSERT_EQ(parse({"--stdin=-", "-c"}, o), "");
    EXPECT_STREQ(o.stdin_name, "-");
    EXPECT_TRUE(o.archive_to_stdout);
    EXPECT_FALSE(o.quiet);
    EXPECT_EQ(o.name_count, 0);
    ASSERT_EQ(parse({"--to-stdout", "dir"}, o), "");
    EXPECT_TRUE(o.archive_to_stdout);
    EXPECT_EQ(o.name_count, 1);
}

}  // namespace
