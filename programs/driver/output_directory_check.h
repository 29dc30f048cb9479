// SPDX-License-Identifier: LGPL-3.0-or-later
// Whether an extract run can have its output directory, found before any
// file is decoded.
#pragma once

namespace vorlix {

// `directory` is the output directory as output_directory gives it (with a
// trailing '/', or empty for the current one). When it is missing and
// cannot be made (a component is a file, the nearest existing directory is
// read-only or not writable), reports "DIR: cannot create the output
// directory: REASON" once and ends the run; otherwise does nothing (the run
// makes it as it goes).
void check_output_directory(const char* directory);

}  // namespace vorlix
