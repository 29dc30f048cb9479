// Names as shown on the console: a stored or found name is outside input, so
// its control characters are shown escaped and cannot move the cursor, change
// colours, ring the bell or erase the line in a terminal or a log.
#pragma once
#include <string>

namespace vorlix {

// The text with every byte below 0x20 and the byte 0x7F written as \xHH
// (two lower-case hex digits); all other bytes, including those of UTF-8
// names, unchanged. The name itself is stored and extracted unchanged: only
// its display is escaped.
std::string printable_name(const char* text);

// True when printable_name would change the text.
bool has_control_characters(const char* text);

// perror with the name shown as printable_name shows it, after what standard
// output holds; errno is left as it was.
void print_system_error(const char* name);

}  // namespace vorlix
