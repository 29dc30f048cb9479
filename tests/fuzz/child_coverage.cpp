// Coverage of child processes for the fuzz targets: the child's coverage
// counters are copied into shared memory before it exits, and merged into the
// parent's, so that the fuzzer learns from what the child ran. Compiled
// without coverage instrumentation: the counter section's bounds must be the
// linker's, which an instrumented file would shadow with its own.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "child_coverage.h"

extern "C" {
extern uint8_t __start___sancov_cntrs[];
extern uint8_t __stop___sancov_cntrs[];
}

namespace {

size_t counter_bytes() { return size_t(__stop___sancov_cntrs - __start___sancov_cntrs); }

uint8_t* shared_counters() {
    static uint8_t* shared = [] {
        void* p = mmap(nullptr, counter_bytes(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }();
    return shared;
}

}  // namespace

void clear_child_coverage() {
    if (uint8_t* shared = shared_counters()) memset(shared, 0, counter_bytes());
}

void save_child_coverage() {
    if (uint8_t* shared = shared_counters()) memcpy(shared, __start___sancov_cntrs, counter_bytes());
}

void merge_child_coverage() {
    uint8_t* shared = shared_counters();
    if (!shared) return;
    for (size_t i = 0; i < counter_bytes(); ++i)
        if (shared[i] > __start___sancov_cntrs[i]) __start___sancov_cntrs[i] = shared[i];
}
