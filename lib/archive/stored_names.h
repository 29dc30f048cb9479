// SPDX-License-Identifier: LGPL-3.0-or-later
// The rules for the names an archive stores: a stored name is a relative
// path of printable bytes that stays below the directory it is extracted to.
#pragma once

namespace vorlix {

// A byte below 0x20, or 0x7F.
inline bool is_control_byte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// True when the text holds a control byte (which no stored name may).
bool has_control_characters(const char* text);

// False for a stored name that could lead outside the output directory: an
// absolute name, a drive prefix, or a ".." component.
bool stored_name_is_safe(const char* name);

}  // namespace vorlix
