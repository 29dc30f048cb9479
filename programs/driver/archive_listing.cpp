// Listing an archive: the entries of its header, the totals and the ratio.
#include "driver/archive_listing.h"

#include <cinttypes>
#include <cstdint>

#include "driver/printable_name.h"
#include "base/tracked_array.h"
#include "driver/archive_header.h"

namespace vorlix {

void list_archive(FILE* archive, const char* archive_name) {
    TrackedArray<char> header;
    TrackedArray<char*> file_names(1);
    TrackedArray<int64_t> file_sizes(1);
    const int32_t count = read_archive_header(archive, archive_name, header, file_names, file_sizes, "Listing");
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        printf("%12" PRId64 " %s\n", file_sizes[i], printable_name(file_names[i]).c_str());
        total += file_sizes[i];
    }
    fseek(archive, 0, SEEK_END);
    const int64_t archive_size = ftell(archive);
    printf("%d file(s), %" PRId64 " bytes, archive %" PRId64 " bytes, ", count, total, archive_size);
    // The ratio is the archive's size over the stored files' total.
    if (total > 0)
        printf("ratio %.2f%%\n", 100.0 * double(archive_size) / double(total));
    else
        printf("ratio -\n");
}

}  // namespace vorlix
