// SPDX-License-Identifier: LGPL-3.0-or-later
// The memory each level needs: the peak that the closing line of a run
// reports, measured with bench/memory_levels.sh on 256 KiB samples, in MB of
// 10^6 bytes to the nearest. The usage text prints these figures; the README
// and the manual page state the same (a test compares them).
#pragma once
#include <cstdint>

namespace vorlix {

struct LevelMemory {
    int32_t text_mb;  // English text: the models every file meets
    int32_t most_mb;  // x86 code, a JPEG, a BMP and a TIFF image: every model
};

// Level 0 models nothing and needs under 10 MB, written as 0: the byte
// history and the tables built at start-up (0.6 to 0.7 MB), and while
// compressing a block of up to 4 MiB with its segment stream (1.1 MB for a
// 256 KiB sample of code, 9.1 MB for full blocks).
inline constexpr LevelMemory level_memory[10] = {
    {0, 0},       {39, 44},     {46, 52},     {59, 68},     {157, 173},
    {282, 310},   {532, 582},   {1031, 1127}, {2029, 2218}, {4025, 4399},
};

}  // namespace vorlix
