// SPDX-License-Identifier: LGPL-3.0-or-later
// Input gathering on awkward trees: links back to a directory on the current
// path are skipped with a warning instead of being followed round the loop,
// and files and directories that are listed but cannot be opened are reported
// with the system's error and counted as problems, while the rest of the tree
// is archived.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/dynamic_array.h"
#include "driver/input_gathering.h"
#include "driver_process.h"
#include "child_process.h"

using namespace vorlix;

namespace {

using namespace driver_test;

struct Gathered {
    int32_t added = 0;
    int32_t problems = 0;
    std::vector<std::string> entries;  // entry lines without CR LF, sorted
    std::string out;
    std::string err;
};

Gathered gather(const fs::path& dir, const std::string& argument) {
    Gathered g;
    String list_text, name_list;
    const std::string path = (dir / argument).string();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    g.added = gather_inputs(list_text, name_list, path.c_str(), int32_t(dir.string().size()) + 1, g.problems);
    g.out = testing::internal::GetCapturedStdout();
    g.err = testing::internal::GetCapturedStderr();
    const std::string text = list_text.c_str();
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        g.entries.push_back(text.substr(at, end - at));
    std::sort(g.entries.begin(), g.entries.end());
    return g;
}

using Lines = std::vector<std::string>;

TEST(GatheringLoops, LinkBackToADirectoryOnThePathIsSkippedWithAWarning) {
    ScratchDir dir;
    write_file(dir / "d/a.txt", "a");
    write_file(dir / "d/sub/b.txt", "bb");
    write_file(dir / "other/c.txt", "ccc");
    fs::create_directory_symlink("..", dir / "d/sub/up");           // to d
    fs::create_directory_symlink(".", dir / "d/sub/self");          // to sub itself
    fs::create_directories(dir / "d/sub/deep");
    fs::create_directory_symlink(dir / "d", dir / "d/sub/deep/top");  // absolute, to d
    fs::create_directory_symlink("../other", dir / "d/x");          // a sibling: no loop
    const Gathered g = gather(dir.path, "d");
    EXPECT_EQ(g.added, 3);
    EXPECT_EQ(g.problems, 0);
    EXPECT_EQ(g.entries, (Lines{"1\td/a.txt", "2\td/sub/b.txt", "3\td/x/c.txt"}));
    const std::string root = dir.path.string() + "/";
    for (const std::string& warning : {root + "d/sub/up: link back to " + root + "d, skipping...\n",
                                       root + "d/sub/self: link back to " + root + "d/sub, skipping...\n",
                                       root + "d/sub/deep/top: link back to " + root + "d, skipping...\n"})
        EXPECT_NE(g.out.find(warning), std::string::npos) << g.out;
    EXPECT_EQ(g.err, "");
}

TEST(GatheringLoops, LinkToItselfIsReportedWithTheSystemError) {
    ScratchDir dir;
    write_file(dir / "d/a.txt", "a");
    fs::create_symlink("loop", dir / "d/loop");
    const Gathered g = gather(dir.path, "d");
    EXPECT_EQ(g.added, 1);
    EXPECT_EQ(g.problems, 1);
    EXPECT_EQ(g.err, (dir / "d/loop").string() + ": Too many levels of symbolic links\n");
}

// A file and a directory inside the tree that this user cannot open are each
// reported with the system's error under their own path (a directory used to
// be reported as "opendir"), and the rest is archived.
TEST(GatheringUnreadable, FileAndDirectoryThatThisUserCannotOpenAreReportedByPath) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make files only another user can read";
    ScratchDir dir;
    fs::permissions(dir.path, fs::perms::all);
    write_file(dir / "d/ok.txt", "fine");
    write_file(dir / "d/secret.txt", "owner only");
    write_file(dir / "d/locked/inside.txt", "behind a locked door");
    fs::permissions(dir / "d", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir / "d/secret.txt", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir / "d/locked", fs::perms::owner_all);
    in_child_process([&](std::string& report) {
        // nobody: the owner bits allow reading, the opens fail.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            report = "could not become nobody";
            return false;
        }
        const Gathered g = gather(dir.path, "d");
        std::vector<std::string> errors;
        for (size_t at = 0, end; (end = g.err.find('\n', at)) != std::string::npos; at = end + 1)
            errors.push_back(g.err.substr(at, end - at));
        std::sort(errors.begin(), errors.end());
        const Lines expected = {(dir / "d/locked").string() + ": Permission denied",
                                (dir / "d/secret.txt").string() + ": Permission denied"};
        report = format("added %d, problems %d, err [%s]", g.added, g.problems, g.err.c_str());
        return g.added == 1 && g.problems == 2 && g.entries == Lines{"4\td/ok.txt"} && errors == expected;
    });
}

// On POSIX a backslash and a colon in an argument are characters of the
// file's name: the file is stored and extracted under that name, unless
// extraction would refuse it as unsafe (a drive prefix, a ".." between
// backslashes), which compressing then refuses too.
TEST(BackslashNames, ArgumentWithABackslashNamesThatFile) {
    const struct {
        std::string name;
        bool stored;
    } cases[] = {{"a\\b", true}, {"dir\\", true}, {"ab:c", true}, {"C:x", false}, {"..\\up", false},
                 {"q\\..\\r", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / ("in/" + c.name), "bytes");
        const RunResult made = run(dir / "in", {"-0", "../x", c.name});
        if (!c.stored) {
            EXPECT_EQ(made.status, 1) << made.out;
            EXPECT_NE(made.out.find(": name cannot be stored, skipping...\n"), std::string::npos) << made.out;
            continue;
        }
        EXPECT_EQ(made.status, 0) << made.out;
        const RunResult r = run(dir.path, {"x.vorlix", "out"});
        EXPECT_EQ(r.status, 0) << r.out;
        if (!fs::is_directory(dir / "out")) {
            ADD_FAILURE() << "nothing extracted:\n" << r.out;
            continue;
        }
        EXPECT_EQ(names_below(dir / "out"), Names{c.name}) << r.out;
        EXPECT_EQ(read_file(dir / ("out/" + c.name)), "bytes");
    }
}

}  // namespace
