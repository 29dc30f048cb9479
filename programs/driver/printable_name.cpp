// Escaping of control characters in names printed on the console.
#include "driver/printable_name.h"

#include <cerrno>
#include <cstdio>

namespace vorlix {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

bool has_control_characters(const char* text) {
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; ++s)
        if (is_control(*s)) return true;
    return false;
}

void print_system_error(const char* name) {
    const int error = errno;
    fflush(stdout);
    errno = error;
    perror(printable_name(name).c_str());
    errno = error;
}

std::string printable_name(const char* text) {
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; ++s) {
        if (is_control(*s)) {
            shown += "\\x";
            shown += hex[*s >> 4];
            shown += hex[*s & 15];
        } else {
            shown += char(*s);
        }
    }
    return shown;
}

}  // namespace vorlix
