// SPDX-License-Identifier: LGPL-3.0-or-later
// The processor-clock reading of the program's start.
#include "driver/start_time.h"

namespace vorlix {

std::clock_t start_time = std::clock();

}  // namespace vorlix
