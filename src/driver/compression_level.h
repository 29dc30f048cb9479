// The process-wide compression level, 0..9; model table sizes derive from it.
#pragma once
#include <cstdint>

extern int32_t compression_level;
