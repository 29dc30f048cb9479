// POSIX forms of the platform services.
#ifndef _WIN32
#include <cstdio>

#include "driver/platform.h"

bool replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }
#endif
