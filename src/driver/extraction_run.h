// The extract run over all stored files, and its report of a damaged archive.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/tracked_array.h"

// Extracts or compares every file in header order into the output directory
// (argv[1], or the archive's directory). Returns whether every file was
// written completely or compared identical. A truncated or damaged archive is
// reported with the first file it affects and ends the run; every file this
// run wrote from that one on is removed, and every one it compared is
// reported as not verified.
bool extract_all(FILE* archive, const char* archive_name, int32_t argc, char** argv, int32_t count,
                 const TrackedArray<char*>& file_names, const TrackedArray<int64_t>& file_sizes);
