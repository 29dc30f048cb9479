// Directory creation of the Windows builds: CreateDirectoryA, or none in the minimal build.
#ifdef _WIN32
#include "driver/extraction.h"
#include "driver/windows_api.h"

#ifdef VORLIX_WINDOWS_MINIMAL
bool make_directory(const char*) { return false; }
#else
bool make_directory(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }
#endif
#endif
