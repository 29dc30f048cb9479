// SPDX-License-Identifier: LGPL-3.0-or-later
// Test helper: checks that report what they found, shown on failure.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

// printf into a string, for reports.
__attribute__((format(printf, 1, 2))) inline std::string format(const char* f, ...) {
    char buf[512];
    va_list args;
    va_start(args, f);
    std::vsnprintf(buf, sizeof buf, f, args);
    va_end(args);
    return buf;
}

// f(report) returns whether its checks held and writes its findings to
// report, which is printed and shown on failure.
template <class F>
void expect_report(F f) {
    std::string report;
    const bool ok = f(report);
    EXPECT_TRUE(ok) << report;
    std::printf("%s", report.c_str());
}
