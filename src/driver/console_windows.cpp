// Windows forms of the terminal tests. The C library's isatty also holds for
// the NUL device and other character devices, so the test asks whether the
// handle is a console: only a console has a console mode.
#ifdef _WIN32
#include <cstdint>

#include "driver/console.h"
#include "driver/windows_api.h"

namespace {

bool is_console(uint32_t standard_handle) {
    uint32_t mode = 0;
    return GetConsoleMode(GetStdHandle(standard_handle), &mode) != 0;
}

}  // namespace

bool input_is_terminal() { return is_console(STD_INPUT_HANDLE); }

bool output_is_terminal() { return is_console(STD_OUTPUT_HANDLE); }
#endif
