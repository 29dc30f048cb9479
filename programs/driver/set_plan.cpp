// SPDX-License-Identifier: LGPL-3.0-or-later
#include "driver/set_plan.h"

#include <algorithm>

#include "driver/set_naming.h"

namespace vorlix {

namespace {

// Merges every part under the floor into its smaller neighbour.
void merge_small_parts(SetPlan& plan, int64_t floor_bytes) {
    std::vector<SetPart>& parts = plan.parts;
    // Each round removes one part, so the loop ends. With a floor of 10, parts of 50, 3 and 20
    // bytes become 50 and 23; between equal neighbours the left one is taken.
    for (;;) {
        if (parts.size() < 2) return;
        size_t smallest = 0;
        for (size_t i = 1; i < parts.size(); ++i)
            if (parts[i].bytes < parts[smallest].bytes) smallest = i;
        if (parts[smallest].bytes >= floor_bytes) return;
        size_t into;
        if (smallest == 0)
            into = 1;
        else if (smallest + 1 == parts.size())
            into = smallest - 1;
        else
            into = parts[smallest - 1].bytes <= parts[smallest + 1].bytes ? smallest - 1 : smallest + 1;
        // Units of neighbouring parts follow each other, so the left part keeps its first_unit and
        // only its count and bytes grow.
        const size_t first = std::min(into, smallest);
        parts[first].unit_count += parts[first + 1].unit_count;
        parts[first].bytes += parts[first + 1].bytes;
        parts.erase(parts.begin() + long(first + 1));
    }
}

uint64_t digest(uint64_t h, const void* data, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

uint64_t digest_number(uint64_t h, int64_t v) {
    unsigned char b[8];
    // Low byte first whatever the machine's byte order, so the same plan gives the same id
    // everywhere.
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(uint64_t(v) >> (8 * i));
    return digest(h, b, 8);
}

// Covers the level, the division into parts and the names and sizes, not the files' contents: the
// same plan gives the same id again, even if the data differ.
uint64_t plan_digest(const SetPlan& plan) {
    uint64_t h = 0xcbf29ce484222325ull;
    h = digest_number(h, plan.level);
    h = digest_number(h, int64_t(plan.parts.size()));
    for (const SetPart& part : plan.parts) h = digest_number(h, part.unit_count);
    for (const SetUnit& unit : plan.units) {
        const std::string& name = plan.files[size_t(unit.file)].stored;
        // The extra byte is the string's ending zero, which separates a name from the numbers
        // after it.
        h = digest(h, name.data(), name.size() + 1);
        h = digest_number(h, unit.offset);
        h = digest_number(h, unit.size);
        h = digest_number(h, unit.pieces);
    }
    return h;
}

}  // namespace

// 4 MiB doubled for each level: 8 MiB at level 1, 1 GiB at level 8. Level 9 would give 2 GiB, one
// more than 0x7FFFFFFF, so it is capped there.
int64_t set_block_size(int32_t level) { return level >= 9 ? 0x7FFFFFFF : int64_t(0x400000) << level; }

SetPlan plan_set(std::vector<SetFile> files, int32_t level, int32_t jobs, int64_t floor_bytes) {
    SetPlan plan;
    plan.level = level;
    // Sorting makes the plan, and so its id, independent of the order in which differently named
    // files were given.
    std::stable_sort(files.begin(), files.end(),
                     [](const SetFile& a, const SetFile& b) { return a.stored < b.stored; });
    plan.files = std::move(files);
    int64_t total = 0;
    for (const SetFile& f : plan.files) total += f.size;
    int64_t wanted = std::max<int64_t>(1, jobs);
    // No more parts than the floor allows: 100 bytes with a floor of 30 and 8 jobs want 3 parts,
    // and the share is rounded up to 34.
    if (floor_bytes > 0) wanted = std::min<int64_t>(wanted, std::max<int64_t>(1, total / floor_bytes));
    const int64_t share = (total + wanted - 1) / wanted;

    // A file over the share becomes pieces of one block each: pieces in one
    // part follow each other in its stream, so they cost nothing, and the
    // parts can then be balanced to within a block.
    const int64_t block = set_block_size(level);
    for (int32_t i = 0; i < int32_t(plan.files.size()); ++i) {
        const int64_t size = plan.files[size_t(i)].size;
        // A size above the block gives at least two pieces, the least that parse_piece_name
        // accepts. With a block of 4, a size of 10 gives pieces of 4, 4 and 2 at offsets 0, 4 and
        // 8.
        if (wanted > 1 && size > share && size > block) {
            const int64_t piece = block;
            const int32_t pieces = int32_t((size + piece - 1) / piece);
            for (int32_t k = 0; k < pieces; ++k) {
                const int64_t offset = int64_t(k) * piece;
                plan.units.push_back({i, k + 1, pieces, offset, std::min(piece, size - offset)});
            }
        } else {
            plan.units.push_back({i, 0, 0, 0, size});
        }
    }

    // The smallest bound on a part's bytes with which filling parts in order
    // needs no more than `wanted` of them, then the parts filled so.
    auto parts_needed = [&](int64_t bound) {
        int64_t n = 1, bytes = 0;
        for (const SetUnit& u : plan.units) {
            // A new part starts only after one with bytes in it, so empty files never cause a
            // split by themselves.
            if (bytes > 0 && bytes + u.size > bound) {
                ++n;
                bytes = 0;
            }
            bytes += u.size;
        }
        return n;
    };
    int64_t low = 0, high = total;
    // Units are not split further, so no bound below the largest one can hold.
    for (const SetUnit& u : plan.units) low = std::max(low, u.size);
    // `high` is always a bound that works, as the total fits in one part. Units of 5, 4 and 3 with
    // 2 parts wanted search from 5 to 12 and end at 7: 5 in one part, 4 + 3 in the other.
    while (low < high) {
        const int64_t mid = low + (high - low) / 2;
        if (parts_needed(mid) <= wanted)
            high = mid;
        else
            low = mid + 1;
    }
    SetPart current;
    for (int32_t i = 0; i < int32_t(plan.units.size()); ++i) {
        const int64_t size = plan.units[size_t(i)].size;
        // Must stay the same test as in parts_needed, or the parts made could outnumber those the
        // search counted.
        if (current.bytes > 0 && current.bytes + size > low) {
            plan.parts.push_back(current);
            current = SetPart{i, 0, 0};
        }
        ++current.unit_count;
        current.bytes += size;
    }
    // Pushed even without units, so an empty file list still gives one part.
    plan.parts.push_back(current);
    // Merging comes before the digest, which includes the number of parts and their unit counts.
    merge_small_parts(plan, floor_bytes);
    plan.id = plan_digest(plan);
    return plan;
}

std::string unit_name(const SetPlan& plan, const SetUnit& unit) {
    const std::string& stored = plan.files[size_t(unit.file)].stored;
    return unit.pieces == 0 ? stored : piece_name(stored, unit.piece, unit.pieces);
}

}  // namespace vorlix
