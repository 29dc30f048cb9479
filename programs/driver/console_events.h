// SPDX-License-Identifier: LGPL-3.0-or-later
// The events of a coding as the console shows them.
#pragma once
#include "base/coding_resources.h"

namespace vorlix {

// Notes as they come, a transform's fallback on a line of its own, progress
// in the progress field.
EventSink console_events();

}  // namespace vorlix
