// The output file of one stored name: found or created below the output
// directory, and removed again when what was written cannot be right.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/tracked_array.h"

namespace vorlix {

enum class OutputState {
    Existing,    // a regular file is there, open for reading: it is compared
    Created,     // a new file, open for writing
    Link,        // a symbolic link below the output directory, on the way or at the end
    NotRegular,  // a directory, device, FIFO or socket is there
    Failed,      // the system's error was printed
};

struct OutputFile {
    OutputState state = OutputState::Failed;
    FILE* file = nullptr;
    int32_t link_end = 0;  // Link: the length of the path that names the link
#ifndef _WIN32
    int directory = -1;    // the directory that holds the file (the LastDirectory's)
    const char* name = nullptr;  // the file's name in it (a tail of the path)
#endif
};

// The directory that holds the last output file, kept open so that the files
// after it in the same directory are not walked to again: most stored names
// share their directory with the one before. Owned by the extract run.
struct LastDirectory {
#ifndef _WIN32
    TrackedString path;  // its path up to the stored file's name
    int fd = -1;

    LastDirectory() = default;
    LastDirectory(const LastDirectory&) = delete;
    LastDirectory& operator=(const LastDirectory&) = delete;
    ~LastDirectory();
#endif
};

// `path` is the output directory followed by the stored name, which begins at
// `name_start`. Missing directories are created and announced ("Created
// directory"). In the POSIX build no symbolic link below the output directory
// is followed, neither in a directory component nor in the last one, and a
// new file is created only where no file of its name exists; the output
// directory itself may be a link. The Windows builds open the path as it is.
// A Created file is removed by an interrupt from the moment it exists, until
// keep_on_interrupt. The file's directory stays open in `last`.
OutputFile open_output_file(LastDirectory& last, const char* path, int32_t name_start);

// Removes the new file (incomplete or wrong) that `output` created.
void remove_created_output(const OutputFile& output, const char* path);

// Removes a file this run extracted to `path` earlier, found as
// open_output_file finds it (no link followed). Returns whether it was removed.
bool remove_extracted_file(const char* path, int32_t name_start);

}  // namespace vorlix
