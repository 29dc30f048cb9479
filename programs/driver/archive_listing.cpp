// SPDX-License-Identifier: LGPL-3.0-or-later
// Listing an archive: the entries of its header, the totals and the ratio.
#include "driver/archive_listing.h"

#include <cinttypes>
#include <cstdint>

#include "driver/printable_name.h"
#include "driver/dynamic_array.h"
#include "driver/archive_header.h"
#include "driver/coding_options.h"

namespace vorlix {

namespace {

// The total of the stored sizes, which can pass what an int64_t holds (each
// size may be up to 2^63 - 1): kept as high * 10^18 + low.
struct WideTotal {
    static constexpr uint64_t base = 1000000000000000000u;
    uint64_t high = 0;
    uint64_t low = 0;  // below base

    void add(int64_t size) {
        high += uint64_t(size) / base;
        low += uint64_t(size) % base;
        if (low >= base) {
            low -= base;
            ++high;
        }
    }
    bool zero() const { return high == 0 && low == 0; }
    double value() const { return double(high) * double(base) + double(low); }
    void print() const {
        if (high > 0)
            printf("%" PRIu64 "%018" PRIu64, high, low);
        else
            printf("%" PRIu64, low);
    }
};

}  // namespace

void list_archive(FILE* archive, const char* archive_name) {
    Array<const char*> file_names(1);
    Array<int64_t> file_sizes(1);
    const ReaderHandle reader{open_archive_reader(archive, archive_name, "Listing", file_names, file_sizes)};
    const int32_t count = file_names.size();
    WideTotal total;
    for (int32_t i = 0; i < count; ++i) {
        printf("%12" PRId64 " %s\n", file_sizes[i], printable_name(file_names[i]).c_str());
        total.add(file_sizes[i]);
    }
    fseek(archive, 0, SEEK_END);
    const int64_t archive_size = ftell(archive);
    printf("%d file(s), ", count);
    total.print();
    printf(" bytes, archive %" PRId64 " bytes, ", archive_size);
    // The ratio is the archive's size over the stored files' total.
    if (!total.zero())
        printf("ratio %.2f%%\n", 100.0 * double(archive_size) / total.value());
    else
        printf("ratio -\n");
}

}  // namespace vorlix
