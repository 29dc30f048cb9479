// SPDX-License-Identifier: LGPL-3.0-or-later
// Windows forms of the console services. The C library's isatty also holds
// for the NUL device and other character devices, so the terminal tests ask
// whether the handle is a console: only a console has a console mode.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>

#include "driver/console.h"
#include "driver/windows_api.h"

namespace vorlix {

namespace {

bool is_console(void* handle) {
    uint32_t mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void open_closed_standard_descriptors() {}

bool input_is_terminal() { return is_console(GetStdHandle(STD_INPUT_HANDLE)); }

// The handle behind descriptor 1, which take_standard_output may have pointed
// at standard error.
bool output_is_terminal() { return is_console(reinterpret_cast<void*>(_get_osfhandle(1))); }

// The new descriptor is switched to binary mode: the data must reach the
// stream without CR LF for each line feed.
FILE* take_standard_output() {
    fflush(stdout);
    const int data = _dup(1);
    if (data < 0) return nullptr;
    _setmode(data, _O_BINARY);
    FILE* const stream = _fdopen(data, "wb");
    if (stream && _dup2(2, 1) == 0) return stream;
    const int error = errno;
    if (stream)
        fclose(stream);
    else
        _close(data);
    errno = error;
    return nullptr;
}

}  // namespace vorlix
#endif
