// SPDX-License-Identifier: LGPL-3.0-or-later
// Kinds of segments, as written in every segment header.
#pragma once
#include <cstdint>

namespace vorlix {

namespace SegmentKind {
enum : int32_t {
    Plain = 0,
    Jpeg = 1,
    X86 = 2,
};
}

}  // namespace vorlix
