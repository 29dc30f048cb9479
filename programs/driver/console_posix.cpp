// SPDX-License-Identifier: LGPL-3.0-or-later
// POSIX forms of the console services.
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "driver/console.h"

namespace vorlix {

void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        // Going upwards means the lower numbers are already filled when this one is tested;
        // F_GETFD only queries, and EBADF marks a closed descriptor.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

bool input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

bool output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

FILE* take_standard_output() {
    // Text still buffered must leave while descriptor 1 leads to the original output, or it would
    // go to standard error.
    fflush(stdout);
    // The duplicate gets number 3 or higher, never a standard one.
    const int data = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (data < 0) return nullptr;
    FILE* const stream = fdopen(data, "wb");
    // Redirecting comes last, so an earlier failure leaves descriptor 1 untouched.
    if (stream && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) return stream;
    // Saved because the closing calls may overwrite errno.
    const int error = errno;
    if (stream)
        fclose(stream);
    else
        close(data);
    errno = error;
    return nullptr;
}

}  // namespace vorlix
#endif
