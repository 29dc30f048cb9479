// Process-wide objects that exist before the command line is read, defined in
// one unit so that they are built in this order and released in reverse.
#include <ctime>

#include "base/failure.h"
#include "base/tracked_array.h"
#include "coder/coding_state.h"
#include "driver/compression_level.h"
#include "driver/start_time.h"
#include "primitives/logistic.h"
#include "primitives/random_sequence.h"

MemoryStats memory_stats;
std::clock_t start_time = std::clock();
RandomSequence random_sequence;
ByteHistory byte_history;
Log2Table log2_table;
LogitTable logit_table;

CodingState coding_state;
int32_t compression_level = 5;

void throw_out_of_memory() { fail("Out of memory"); }
