// SPDX-License-Identifier: LGPL-3.0-or-later
// Input gathering: entry lines and read paths for files and directory trees,
// and the paths that add nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/dynamic_array.h"
#include "driver/input_gathering.h"
#include "driver_process.h"

using namespace vorlix;

namespace {

using namespace driver_test;

struct Gathered {
    int32_t added = 0;
    int32_t problems = 0;
    std::string list_text;
    std::string name_list;
    std::string printed;
};

Gathered gather(const std::string& path, int32_t name_offset) {
    Gathered g;
    String list_text, name_list;
    testing::internal::CaptureStdout();
    g.added = gather_inputs(list_text, name_list, path.c_str(), name_offset, g.problems);
    g.printed = testing::internal::GetCapturedStdout();
    g.list_text = list_text.c_str();
    g.name_list = name_list.c_str();
    return g;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    for (size_t at = 0, next; (next = text.find(separator, at)) != std::string::npos; at = next + separator.size())
        parts.push_back(text.substr(at, next - at));
    return parts;
}

TEST(GatherInputs, DirectoryTreeStoresNamesFromTheArgumentsLastComponent) {
    ScratchDir dir;
    write_file(dir / "home/u/docs/a.txt", "hello");
    write_file(dir / "home/u/docs/sub/b.txt", std::string(300, 'b'));
    write_file(dir / "home/u/docs/sub/deeper/empty", "");
    fs::create_directories(dir / "home/u/docs/nothing_here");

    const std::string argument = (dir / "home/u/docs").string();
    const int32_t name_offset = int32_t(argument.size() - 4);
    const Gathered g = gather(argument, name_offset);
    EXPECT_EQ(g.added, 3);
    EXPECT_EQ(g.problems, 0);
    EXPECT_EQ(g.printed, "");

    // Order is the system's listing order: compare as sets, but line k of
    // both lists must belong to the same file.
    const std::vector<std::string> lines = split(g.list_text, "\r\n");
    const std::vector<std::string> paths = split(g.name_list, "\n");
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(paths.size(), 3u);
    std::vector<std::string> pairs;
    for (size_t k = 0; k < 3; ++k) pairs.push_back(lines[k] + " <- " + paths[k].substr(argument.size() - 4));
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, (std::vector<std::string>{"0\tdocs/sub/deeper/empty <- docs/sub/deeper/empty",
                                                "300\tdocs/sub/b.txt <- docs/sub/b.txt",
                                                "5\tdocs/a.txt <- docs/a.txt"}));
    for (const std::string& p : paths) EXPECT_EQ(p.substr(0, argument.size()), argument);
}

TEST(GatherInputs, SubdirectoryIsGatheredWhereItIsMet) {
    ScratchDir dir;
    for (const char* name : {"d/x1", "d/s/y1", "d/s/y2", "d/s/t/z", "d/x2"}) write_file(dir / name, "1");
    const Gathered g = gather((dir / "d").string(), int32_t(dir.path.string().size()) + 1);
    ASSERT_EQ(g.added, 5);
    // The files of d/s form one run of lines (d/s/t inside it).
    const std::vector<std::string> lines = split(g.list_text, "\r\n");
    std::vector<size_t> in_s;
    for (size_t k = 0; k < lines.size(); ++k)
        if (lines[k].find("d/s/") != std::string::npos) in_s.push_back(k);
    ASSERT_EQ(in_s.size(), 3u);
    EXPECT_EQ(in_s.back() - in_s.front(), 2u) << g.list_text;
}

TEST(GatherInputs, SymbolicLinkToDirectoryIsFollowed) {
    ScratchDir dir;
    write_file(dir / "real/f.txt", "abc");
    fs::create_directory_symlink(dir / "real", dir / "link");
    const Gathered g = gather((dir / "link").string(), int32_t(dir.path.string().size()) + 1);
    EXPECT_EQ(g.added, 1);
    EXPECT_EQ(g.list_text, "3\tlink/f.txt\r\n");
    EXPECT_EQ(g.name_list, (dir / "link/f.txt").string() + "\n");
}

// A FIFO, a device or a socket is reported once, as what it is; a missing
// path, a dangling link and an empty directory add nothing silently (the
// command line reports an argument that yielded nothing).
TEST(GatherInputs, PathsThatAddNothing) {
    ScratchDir dir;
    fs::create_directories(dir / "empty");
    mkfifo((dir / "fifo").c_str(), 0644);
    fs::create_symlink(dir / "missing_target", dir / "dangling");

    const struct {
        std::string path;
        int32_t problems;
        std::string message;
    } cases[] = {
        {(dir / "missing").string(), 0, ""},
        {(dir / "dangling").string(), 0, ""},
        {(dir / "empty").string(), 0, ""},
        {(dir / "fifo").string(), 1, ": not a regular file (a FIFO), skipping...\n"},
        {"/dev/null", 1, ": not a regular file (a character device), skipping...\n"},
    };
    for (const auto& c : cases) {
        const Gathered g = gather(c.path, 0);
        EXPECT_EQ(g.added, 0) << c.path;
        EXPECT_EQ(g.list_text, "") << c.path;
        EXPECT_EQ(g.name_list, "") << c.path;
        EXPECT_EQ(g.problems, c.problems) << c.path;
        EXPECT_EQ(g.printed, c.message.empty() ? "" : c.path + c.message) << c.path;
    }
}

// Readability is found by opening: permission bits that do not grant the
// owner read access do not keep out a file or directory that this user can
// read (root can read any).
TEST(GatherInputs, ReadableFileWithoutOwnerReadBitsIsAdded) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, who may read what the owner bits refuse";
    ScratchDir dir;
    write_file(dir / "d/f", "abc");
    fs::permissions(dir / "d/f", fs::perms::none);
    fs::permissions(dir / "d", fs::perms::owner_write);
    const Gathered g = gather((dir / "d").string(), int32_t(dir.path.string().size()) + 1);
    EXPECT_EQ(g.added, 1);
    EXPECT_EQ(g.problems, 0);
    EXPECT_EQ(g.list_text, "3\td/f\r\n");
    EXPECT_EQ(g.printed, "");
}

// A control character before the stored name (in the directory an argument
// names) is not stored: only CR, LF and 0x1A there refuse the file.
TEST(GatherInputs, ControlCharactersBeforeTheStoredNameAreAllowed) {
    ScratchDir dir;
    write_file(dir / "tab\tdir/f", "1");
    const Gathered g = gather((dir / "tab\tdir/f").string(), int32_t((dir / "tab\tdir/").string().size()));
    EXPECT_EQ(g.added, 1);
    EXPECT_EQ(g.problems, 0);
    EXPECT_EQ(g.list_text, "1\tf\r\n");
}

TEST(GatherInputs, NameThatWouldBreakTheHeaderIsRefused) {
    ScratchDir dir;
    write_file(dir / "d/good", "1");
    write_file(dir / "d/bad\nname", "2");
    write_file(dir / "d/bad\x1aname", "3");
    write_file(dir / "d/bad\rname", "4");
    write_file(dir / "d/bad\tname", "5");
    write_file(dir / "d/bad\x1b[2J", "6");
    write_file(dir / "d/bad\x7f", "7");
    const Gathered g = gather((dir / "d").string(), int32_t(dir.path.string().size()) + 1);
    EXPECT_EQ(g.added, 1);
    EXPECT_EQ(g.problems, 6);
    EXPECT_EQ(g.list_text, "1\td/good\r\n");
    // The names are shown with their control characters escaped.
    for (const char* bad : {"d/bad\\x0aname", "d/bad\\x1aname", "d/bad\\x0dname", "d/bad\\x09name",
                            "d/bad\\x1b[2J", "d/bad\\x7f"})
        EXPECT_NE(g.printed.find((dir / bad).string() + ": name cannot be stored, skipping...\n"), std::string::npos)
            << g.printed;
}

}  // namespace
