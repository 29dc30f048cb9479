// SPDX-License-Identifier: LGPL-3.0-or-later
// The output file of one stored name: found or created below the output
// directory, and removed again when what was written cannot be right.
#pragma once
#include <cstdint>
#include <cstdio>

#include "driver/dynamic_array.h"

namespace vorlix {

enum class OutputState {
    Existing,    // a regular file is there, open for reading: it is compared
    Created,     // a new file, open for writing
    Link,        // a symbolic link below the output directory, on the way or at the end
    NotRegular,  // a directory, device, FIFO or socket is there
    Failed,      // the system's error was printed
};

// Which file a name led to (device and inode in the POSIX build; nothing in
// the Windows builds), so that a file put in the place of one this run
// created is told from it.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    // The change time once written: a file put in its place later that got
    // the same inode number is still told from it.
    int64_t changed_seconds = 0;
    int64_t changed_nanoseconds = 0;
};

struct OutputFile {
    OutputState state = OutputState::Failed;
    FILE* file = nullptr;
    int32_t link_end = 0;  // Link: the length of the path that names the link
    FileIdentity identity;  // Created: the new file
#ifndef _WIN32
    int directory = -1;    // the directory that holds the file (the LastDirectory's)
    const char* name = nullptr;  // the file's name in it (a tail of the path)
#endif
};

// The directories an extract run keeps open: the output directory, opened
// (and made where missing) once, from which every walk and removal starts, so
// that a rename of it or a link put in its place since changes nothing; and
// the directory that holds the last output file, so that the files after it
// in the same directory are not walked to again: most stored names share
// their directory with the one before. Owned by the extract run.
struct LastDirectory {
#ifndef _WIN32
    int root = -1;
    String path;  // the last directory's path up to the stored file's name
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

// Notes in output.identity the Created file's change time once its bytes are
// written (nothing in the Windows builds).
void note_written(OutputFile& output);

// Removes the new file (incomplete or wrong) that `output` created.
void remove_created_output(const OutputFile& output, const char* path);

enum class Removal {
    Removed,
    Moved,       // the name no longer leads to the file this run created
    NotRemoved,  // the system refused
};

// Removes a file this run extracted to `path` earlier, found from the output
// directory `last` holds as open_output_file finds it (no link followed),
// only while it is still the file `created`. The Windows builds remove the
// path as it is.
Removal remove_extracted_file(LastDirectory& last, const char* path, int32_t name_start,
                              const FileIdentity& created);

}  // namespace vorlix
