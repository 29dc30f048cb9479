// SPDX-License-Identifier: LGPL-3.0-or-later
// Processor-clock reading taken at start-up, for the closing time report.
#pragma once
#include <ctime>

namespace vorlix {

extern std::clock_t start_time;

}  // namespace vorlix
