// SPDX-License-Identifier: LGPL-3.0-or-later
// Output files of the Windows builds: the path opened as it is, with
// directory creation through CreateDirectoryA, or none in the minimal build.
#ifdef _WIN32
#include <cerrno>
#include <cstdio>

#include "driver/printable_name.h"
#include "driver/dynamic_array.h"
#include "driver/extraction.h"
#include "driver/extraction_output.h"
#include "driver/interrupt_cleanup.h"
#include "driver/windows_api.h"

namespace vorlix {

#ifdef VORLIX_WINDOWS_MINIMAL
bool make_directory(const char*) { return false; }
#else
bool make_directory(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }
#endif

namespace {

// Cuts a copy of the path at every separator and creates each prefix.
void create_directories(const char* path) {
    String prefix(path);
    for (int32_t i = 0; i < prefix.length(); ++i) {
        if (prefix[i] != '/' && prefix[i] != '\\') continue;
        const char separator = prefix[i];
        prefix[i] = 0;
        if (make_directory(prefix.c_str())) printf("Created directory %s\n", printable_name(prefix.c_str()).c_str());
        prefix[i] = separator;
    }
}

}  // namespace

OutputFile open_output_file(LastDirectory&, const char* path, int32_t) {
    OutputFile output;
    if ((output.file = fopen(path, "rb"))) {
        output.state = OutputState::Existing;
        return output;
    }
    // A file that exists but cannot be read is left alone, not replaced.
    if (errno != ENOENT) {
        print_system_error(path);
        return output;
    }
    output.file = fopen(path, "wb");
    if (!output.file) {
        create_directories(path);
        output.file = fopen(path, "wb");
    }
    if (output.file) {
        output.state = OutputState::Created;
        remove_on_interrupt(path);
    } else {
        print_system_error(path);
    }
    return output;
}

void note_written(OutputFile&) {}

void remove_created_output(const OutputFile&, const char* path) { remove(path); }

Removal remove_extracted_file(LastDirectory&, const char* path, int32_t, const FileIdentity&) {
    return remove(path) == 0 ? Removal::Removed : Removal::NotRemoved;
}

}  // namespace vorlix
#endif
