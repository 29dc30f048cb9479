// POSIX forms of the terminal tests.
#ifndef _WIN32
#include <unistd.h>

#include "driver/console.h"

bool input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

bool output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }
#endif
