// Test helper: checks that report what they found, shown on failure.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// printf into a string, for reports.
template <class... T>
std::string format(const char* f, T... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, f, args...);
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
