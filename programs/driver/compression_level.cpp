// SPDX-License-Identifier: LGPL-3.0-or-later
// The level of this run, as the command line or the archive header set it.
#include "driver/compression_level.h"

namespace vorlix {

int32_t compression_level = 5;

}  // namespace vorlix
