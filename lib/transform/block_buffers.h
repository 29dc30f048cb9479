// SPDX-License-Identifier: LGPL-3.0-or-later
// The memory a level-0 coding keeps for its blocks from file to file: a
// block's bytes and its segment stream, each grown to the largest so far (4
// MiB and a little more at most), so that a file does not pay for fresh
// zeroed memory.
#pragma once
#include <cstdint>
#include <memory>

#include "base/tracked_array.h"

namespace vorlix {

struct BlockBuffers {
    // The block's bytes from index 5 on: a block that is one Plain segment
    // is its own segment stream once its header fills the first five.
    std::unique_ptr<TrackedArray<uint8_t>> data;
    // The segment stream of every other block.
    std::unique_ptr<TrackedArray<uint8_t>> stream;

    // `array` with room for n bytes. A larger one replaces a smaller one
    // whole, the old released before the new is noted, so that the peak
    // does not count both (the bytes are not kept).
    static TrackedArray<uint8_t>& room(std::unique_ptr<TrackedArray<uint8_t>>& array, int32_t n) {
        if (!array || array->size() < n) {
            array.reset();
            array = std::make_unique<TrackedArray<uint8_t>>(n);
        }
        return *array;
    }
};

}  // namespace vorlix
