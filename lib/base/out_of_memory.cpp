// SPDX-License-Identifier: LGPL-3.0-or-later
// The failure of an allocation.
#include "base/failure.h"
#include "base/tracked_array.h"

namespace vorlix {

void throw_out_of_memory() { fail("Out of memory"); }

}  // namespace vorlix
