// The processor-clock reading of the program's start.
#include "driver/start_time.h"

std::clock_t start_time = std::clock();
