// SPDX-License-Identifier: LGPL-3.0-or-later
// The level of this run, 0..9 (5 unless the command line or the archive
// header sets it); the run's coding session is created with it.
#pragma once
#include <cstdint>

namespace vorlix {

extern int32_t compression_level;

}  // namespace vorlix
