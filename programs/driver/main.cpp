// SPDX-License-Identifier: LGPL-3.0-or-later
// Program entry: one archive run per process.
#include "driver/archive_run.h"

int main(int argc, char** argv) { return vorlix::run_vorlix(argc, argv); }
