// SPDX-License-Identifier: LGPL-3.0-or-later
// Removal of the file a run is writing when an interrupt ends the process:
// the pending archive of a compress run, or the file being extracted.
#pragma once

namespace vorlix {

// From now on an interrupt (Ctrl-C, a termination request, a closed terminal
// or output pipe) removes the file `path` before the signal ends the process
// as it would have. Signals that were ignored when the program started stay
// so. A path too long to be kept leaves the signals as they are.
void remove_on_interrupt(const char* path);

#ifndef _WIN32
// The same for the file named `name` in the open directory `directory`, so
// that the removal follows no link that may have appeared on the path.
void remove_on_interrupt_at(int directory, const char* name);
#endif

// The file is complete (or already removed): an interrupt leaves it.
void keep_on_interrupt();

// Holds the interrupts back until release_interrupts, so that a file can be
// created and named for removal with no moment between in which an interrupt
// would leave it behind; one that came meanwhile takes effect at the release.
// (The Windows builds hold nothing.)
void hold_interrupts();
void release_interrupts();

}  // namespace vorlix
