// SPDX-License-Identifier: LGPL-3.0-or-later
// Which console lines a --quiet run drops: those of a run that goes well,
// also where a model's note sits inside a file's line; every problem passes.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/quiet_console.h"

using namespace vorlix;

namespace {

TEST(QuietConsole, RoutineLinesAreDroppedAndProblemsPass) {
    const struct {
        const char* line;
        bool routine;
    } cases[] = {
        {"Creating archive pack.vorlix with 2 file(s)...", true},
        {"Creating archive on standard output with 1 file(s)...", true},
        {"Replacing the existing pack.vorlix", true},
        {"docs/a.txt 1000 -> 321", true},
        {"photo.jpg 20000 -> JPEG 640x480 15321       ", true},
        {"1000 -> 354", true},
        {"57", true},  // the coded size, on the line after a transform's note
        {"Extracting 3 file(s) from pack.vorlix -5", true},
        {"Testing 0 file(s) from e.vorlix -0", true},
        {"Created directory out/docs", true},
        {"Extracting out/a 5 -> done        ", true},
        {"Extracting out/p.jpg 20000 -> JPEG 640x480 done", true},
        {"Comparing out/a 5 -> identical", true},
        {"Testing a 5 -> ok", true},
        {"Skipping a 5 -> not selected", true},
        {"pack.vorlix: archive OK", true},
        {"sub/../b: same file as b, stored once", true},
        {"Time 0.01 sec, used 786856 bytes of memory", true},
        {"missing: not found, skipping...", false},
        {"pipe: not a regular file (a FIFO), skipping...", false},
        {"Comparing out/a 5 -> differ at 1: file=98 archive=97", false},
        {"Comparing out/a 5 -> file is longer", false},
        {"Extracting out/b 9 -> not extracted", false},
        {"Skipping out/c 3 -> not extracted (a control character in the name)", false},
        {"Testing d/b 2 -> damaged", false},
        {"cut.vorlix: archive truncated or damaged, first file affected: d/b", false},
        {"Extracting 3 file(s) from pack.vorlix", false},  // no level: not the program's line
        {"x.vorlix: header corrupted at 16", false},
        {"a 100 -> Transform fails at 5, input=1 decoded=2, skipping...", false},
        {"Nothing to compress", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_routine_line(c.line, int32_t(strlen(c.line))), c.routine) << c.line;
}

}  // namespace
