// File-system services that differ between the POSIX and Windows builds.
#pragma once

// Moves the file `from` to the name `to`, replacing a file of that name.
// Returns false (errno set) on failure.
bool replace_file(const char* from, const char* to);
