// SPDX-License-Identifier: LGPL-3.0-or-later
// Replays every input kept from fuzzing (tests/fixtures/regressions/) through
// the check of the fuzz target that found it; the part of the file name
// before the first '-' names the target. The kept extraction inputs are all
// damaged archives, so here their damage must also be reported (status 1).
// Those named extract0-, extract1- and extract5- were found under the large
// declared sizes; extract1small- and extract5small- under the small ones,
// which the coded levels' targets declare now.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/fuzz_checks.h"

using namespace vorlix;

namespace {

namespace fs = std::filesystem;

std::string check_kept_input(const std::string& target, const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (target == "header") return fuzz_check::check_header(data, bytes.size());
    constexpr unsigned damage_reported = 0b10;
    using fuzz_check::large_files, fuzz_check::small_files;
    if (target == "extract0") return fuzz_check::check_extraction(0, large_files, data, bytes.size(), damage_reported);
    if (target == "extract1") return fuzz_check::check_extraction(1, large_files, data, bytes.size(), damage_reported);
    if (target == "extract5") return fuzz_check::check_extraction(5, large_files, data, bytes.size(), damage_reported);
    if (target == "extract1small")
        return fuzz_check::check_extraction(1, small_files, data, bytes.size(), damage_reported);
    if (target == "extract5small")
        return fuzz_check::check_extraction(5, small_files, data, bytes.size(), damage_reported);
    if (target == "segments") return fuzz_check::check_segments(data, bytes.size());
    if (target == "roundtrip") return fuzz_check::check_model_roundtrip(data, bytes.size());
    return "no fuzz target " + target;
}

TEST(FuzzRegressions, EveryKeptInputPassesTheCheckOfItsTarget) {
    int replayed = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(VORLIX_SOURCE_DIR) / "tests/fixtures/regressions")) {
        const std::string name = entry.path().filename().string();
        const std::string target = name.substr(0, name.find('-'));
        EXPECT_EQ(check_kept_input(target, fuzz_check::read_all(entry.path())), "") << name;
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
