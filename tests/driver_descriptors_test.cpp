// SPDX-License-Identifier: LGPL-3.0-or-later
// Runs with a standard descriptor closed: no archive or output file may take
// its number, so the console lines cannot land in an archive and an archive
// being read is never changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver_process.h"

namespace {

using namespace driver_test;

// Runs the program in `cwd` with descriptor `closed` closed (the others on
// /dev/null); returns its exit status.
int run_with_closed(const fs::path& cwd, const std::vector<std::string>& args, int closed) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
        close(null);
        close(closed);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> argv{const_cast<char*>(VORLIX_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VORLIX_BINARY, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ClosedDescriptors, CompressionAndExtractionKeepTheArchiveExact) {
    ScratchDir dir;
    write_file(dir / "a.txt", text_bytes(5000));
    write_file(dir / "b.txt", text_bytes(300, 'q'));
    ASSERT_EQ(run(dir.path, {"-1", "good", "a.txt", "b.txt"}).status, 0);
    const std::string good = read_file(dir / "good.vorlix");
    for (int closed : {0, 1, 2}) {
        SCOPED_TRACE("descriptor " + std::to_string(closed) + " closed");
        fs::remove(dir / "pack.vorlix");
        EXPECT_EQ(run_with_closed(dir.path, {"-1", "pack", "a.txt", "b.txt"}, closed), 0);
        EXPECT_TRUE(read_file(dir / "pack.vorlix") == good);
        // Extracting twice: the second run compares (and reports a damaged
        // archive where the first put its messages into it).
        fs::remove_all(dir / "out");
        EXPECT_EQ(run_with_closed(dir.path, {"pack.vorlix", "out"}, closed), 0);
        EXPECT_EQ(run_with_closed(dir.path, {"pack.vorlix", "out"}, closed), 0);
        EXPECT_TRUE(read_file(dir / "pack.vorlix") == good);
        EXPECT_EQ(read_file(dir / "out/a.txt"), read_file(dir / "a.txt"));
    }
}

}  // namespace
