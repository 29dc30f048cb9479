// SPDX-License-Identifier: LGPL-3.0-or-later
// The path rules of the command line and of extraction: archive-name test,
// input arguments, output directory and stored-name check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "driver/printable_name.h"
#include "archive/stored_names.h"
#include "driver/dynamic_array.h"
#include "driver/command_line.h"
#include "driver/extraction.h"
#include "driver_process.h"

using namespace vorlix;

namespace {

TEST(PrintableName, ControlCharactersAreEscapedAndEverythingElseKept) {
    const struct {
        const char* name;
        const char* shown;
        bool control;  // a byte below 0x20 or 0x7F: never stored
    } cases[] = {
        {"docs/a.txt", "docs/a.txt", false},
        {"", "", false},
        {"a\x1b[2Jb", "a\\x1b[2Jb", true},
        {"bell\a back\b cr\r lf\n tab\t", "bell\\x07 back\\x08 cr\\x0d lf\\x0a tab\\x09", true},
        {"del\x7f", "del\\x7f", true},
        {"\x01\x1f", "\\x01\\x1f", true},
        {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff", false},
        // C1 controls: raw bytes outside a UTF-8 sequence, and U+0080 to
        // U+009F; continuation bytes in that range inside other characters
        // (U+0440, U+20AC) and U+00A0 stay.
        {"csi\x9b" "2J nel\x85 \x80\x9f", "csi\\x9b2J nel\\x85 \\x80\\x9f", false},
        {"u\xc2\x85 \xc2\x9b" "2J \xc2\x80", "u\\xc2\\x85 \\xc2\\x9b2J \\xc2\\x80", false},
        {"\xd1\x80 \xe2\x82\xac \xc2\xa0 \xf0\x9f\x98\x80", "\xd1\x80 \xe2\x82\xac \xc2\xa0 \xf0\x9f\x98\x80", false},
        {"cut \xe2\x82", "cut \xe2\\x82", false},
        {"\xc2", "\xc2", false},
        // A backslash is doubled, so that no name shows as another's escape.
        {"C:\\dir\\x", "C:\\\\dir\\\\x", false},
        {"a\\x1b", "a\\\\x1b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable_name(c.name), c.shown) << c.name;
        EXPECT_EQ(has_control_characters(c.name), c.control) << c.name;
    }
    EXPECT_NE(printable_name("a\x1b"), printable_name("a\\x1b"));
}

TEST(ArchiveName, ExtensionTestIgnoresCaseAndNeedsMoreThanSevenCharacters) {
    // ".vorlix" is 7 characters long and fails, "..vorlix" has 8 and passes.
    const struct {
        const char* name;
        bool archive;
    } cases[] = {
        {"x.vorlix", true},     {"dir/pack.VORLIX", true}, {"a.VoRlIx", true},
        {".vorlix", false},     {"x.vorlixx", false},      {"xvorlix", false},
        {"x_vorlix", false},    {"x.vorli", false},        {"", false},
        {"x.v\xd6rlix", false}, {"..vorlix", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_archive_name(c.name), c.archive) << c.name;
}

TEST(InputArgument, SeparatorsTrailingSlashesAndNameOffset) {
    const struct {
        const char* argument;
        const char* prepared;
        int32_t name_offset;
    } cases[] = {
        {"docs", "docs", 0},
        {"docs/", "docs", 0},
        {"docs///", "docs", 0},
        {"/home/u/docs", "/home/u/docs", 8},
        {"/home/u/docs/", "/home/u/docs", 8},
        // On POSIX a backslash and a colon are characters of the name.
        {"a\\b\\c.txt", "a\\b\\c.txt", 0},
        {"dir/a\\b", "dir/a\\b", 4},
        {"docs\\", "docs\\", 0},
        {"/", "", 0},
        {"C:x.txt", "C:x.txt", 0},
        {"C:", "C:", 0},
        {"C:/x", "C:/x", 3},
        {"x", "x", 0},
        {"-", "-", 0},
    };
    for (const auto& c : cases) {
        String argument(c.argument);
        EXPECT_EQ(prepare_input_argument(argument), c.name_offset) << c.argument;
        EXPECT_STREQ(argument.c_str(), c.prepared) << c.argument;
        EXPECT_EQ(argument.length(), int32_t(std::string(c.prepared).size())) << c.argument;
    }
}

TEST(OutputDirectory, DerivedFromArchiveNameOrGiven) {
    const struct {
        const char* archive;
        const char* given;
        const char* directory;
    } cases[] = {
        {"x.vorlix", nullptr, "./"},
        {"dir1/x.vorlix", nullptr, "dir1/"},
        {"a/b/x.vorlix", nullptr, "a/b/"},
        {"/x.vorlix", nullptr, ""},
#ifdef _WIN32
        {"a\\b\\x.vorlix", nullptr, "a\\b/"},
        {"C:x.vorlix", nullptr, "C:"},
        {"C:/x.vorlix", nullptr, "C:"},  // cut at the separator, then a drive prefix
        {"a/x.vorlix", "C:", "C:"},
#else
        // On POSIX a backslash and a colon are characters of a name.
        {"a\\b\\x.vorlix", nullptr, "./"},
        {"C:x.vorlix", nullptr, "./"},
        {"C:/x.vorlix", nullptr, "C:/"},
        {"a/x.vorlix", "C:", "C:/"},
#endif
        {"", nullptr, "./"},
        {"dir/", nullptr, "dir/"},
        {"x", nullptr, "./"},
        {"x.vorlix", "out", "out/"},
        {"x.vorlix", "out/", "out//"},
    };
    for (const auto& c : cases) {
        String directory;
        output_directory(c.archive, c.given, directory);
        EXPECT_STREQ(directory.c_str(), c.directory) << c.archive << " / " << (c.given ? c.given : "-");
    }
}

TEST(StoredName, AbsoluteDrivePrefixAndParentComponentsAreUnsafe) {
    // Only a component that is exactly ".." is refused, so "..a" and "..." pass. Both slash and
    // backslash separate components, even mixed as in "a/..\b", and a leading one of either kind
    // makes the name absolute.
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"a.txt", true},       {"docs/sub/b.txt", true}, {"..a", true},      {"a..", true},
        {"a/..b/c", true},     {"./a", true},            {"...", true},      {"a/.../b", true},
        {"..", false},         {"../a", false},          {"a/..", false},    {"a/../b", false},
        {"a\\..\\b", false},   {"..\\a", false},         {"a/..\\b", false}, {"/etc/passwd", false},
        {"\\share\\x", false}, {"C:x", false},           {"C:/x", false},    {"x:", false},
    };
    for (const auto& c : cases) EXPECT_EQ(stored_name_is_safe(c.name), c.safe) << c.name;
}

// A tree whose paths pass PATH_MAX is gathered, compressed, extracted and
// compared through directory descriptors: no step names the whole path at
// once. The tree is made and read back the same way.
TEST(LongPaths, TreeDeeperThanPathMaxMakesTheRoundTrip) {
    using namespace driver_test;
    ScratchDir dir;
    // A tree this deep is beyond what the scratch directory's removal walks.
    struct DeepRemoval {
        std::string path;
        ~DeepRemoval() { [[maybe_unused]] const int status = system(("rm -rf '" + path + "'").c_str()); }
    } removal{dir.path.string()};
    const std::string component(120, 'd');
    const int depth = PATH_MAX / int(component.size() + 1) + 4;
    int fd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(mkdirat(fd, "deep", 0755), 0);
    const auto down = [](int& at, const std::string& name) {
        const int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(at);
        at = next;
        return next >= 0;
    };
    ASSERT_TRUE(down(fd, "deep"));
    std::string stored = "deep";
    for (int i = 0; i < depth; ++i) {
        const std::string name = std::to_string(i) + component;
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        ASSERT_TRUE(down(fd, name));
        stored += "/" + name;
    }
    const std::string content = text_bytes(3000);
    const int file = openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(file, content.data(), content.size()), ssize_t(content.size()));
    close(file);
    close(fd);
    stored += "/leaf.txt";
    ASSERT_GT(stored.size(), size_t(PATH_MAX));

    RunResult r = run(dir.path, {"-1", "pack", "deep"});
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 300);
    EXPECT_TRUE(r.out.starts_with("Creating archive pack.vorlix with 1 file(s)...\n")) << r.out.substr(0, 300);
    r = run(dir.path, {"--list", "pack.vorlix"});
    EXPECT_NE(r.out.find(" " + stored + "\n"), std::string::npos) << r.out.substr(0, 300);
    r = run(dir.path, {"-d", "pack.vorlix", "out"});
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 300);
    r = run(dir.path, {"-d", "pack.vorlix", "out"});
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 300);
    EXPECT_NE(r.out.find("/leaf.txt 3000 -> identical\n"), std::string::npos) << r.out.substr(0, 300);

    // The extracted file, read back one directory at a time.
    fd = open((dir.path / "out").c_str(), O_RDONLY | O_DIRECTORY);
    size_t start = 0;
    for (size_t slash; (slash = stored.find('/', start)) != std::string::npos; start = slash + 1)
        ASSERT_TRUE(down(fd, stored.substr(start, slash - start)));
    const int extracted = openat(fd, "leaf.txt", O_RDONLY);
    std::string back(content.size() + 1, '\0');
    EXPECT_EQ(read(extracted, back.data(), back.size()), ssize_t(content.size()));
    back.resize(content.size());
    EXPECT_EQ(back, content);
    close(extracted);
    close(fd);
}

}  // namespace
