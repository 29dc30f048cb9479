// The console byte counter shown while files are compressed and extracted.
#include <cinttypes>
#include <cstdio>

#include "transform/segment_stream.h"

void show_progress(int64_t n) {
    if (n <= 0 || n % 4096 != 0) return;
    printf("%12" PRId64 "\b\b\b\b\b\b\b\b\b\b\b\b", n);
    fflush(stdout);
}
