// SPDX-License-Identifier: LGPL-3.0-or-later
// Test helper: runs a check in a child process, for checks that change what
// the whole process may do (its address-space limit, its user).
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "check_report.h"

using namespace vorlix;

// f(report) returns whether its checks held and writes its findings to
// report, which is printed and shown on failure.
template <class F>
void in_child_process(F f) {
    int fd[2];
    ASSERT_EQ(pipe(fd), 0);
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fd[0]);
        std::string report;
        bool ok = f(report);
        fflush(stdout);
        ssize_t written = write(fd[1], report.data(), report.size());
        _exit(ok && written == ssize_t(report.size()) ? 0 : 1);
    }
    close(fd[1]);
    std::string report;
    char buf[256];
    for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
    close(fd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    std::printf("%s", report.c_str());
}
