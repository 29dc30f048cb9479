// The process-wide byte counters of the memory-accounted arrays.
#include "base/failure.h"
#include "base/tracked_array.h"

namespace vorlix {

// Constant-initialised (all zero), so it exists before any array of another
// unit's start-up is built.
MemoryStats memory_stats;

void throw_out_of_memory() { fail("Out of memory"); }

}  // namespace vorlix
