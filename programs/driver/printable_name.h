// SPDX-License-Identifier: LGPL-3.0-or-later
// Names as shown on the console: a stored or found name is outside input, so
// its control characters are shown escaped and cannot move the cursor, change
// colours, ring the bell or erase the line in a terminal or a log.
#pragma once
#include <string>


namespace vorlix {

// The text with every byte below 0x20 and the byte 0x7F written as \xHH
// (two lower-case hex digits), and so are the C1 controls: a byte 0x80 to
// 0x9F outside a UTF-8 sequence, and both bytes of U+0080 to U+009F (0xC2
// 0x80 to 0xC2 0x9F); a backslash is written as two, so that no name shows
// as another's escapes. All other bytes, including those of UTF-8 names,
// are unchanged. The name itself is stored and extracted unchanged: only
// its display is escaped.
std::string printable_name(const char* text);


// perror with the name shown as printable_name shows it, after what standard
// output holds; errno is left as it was.
void print_system_error(const char* name);

}  // namespace vorlix
