// SPDX-License-Identifier: LGPL-3.0-or-later
// What every coding of the run is made with: its events on the console,
// temporary files for the blocks that wait for their check, the kernel
// features a test masks; and the memory the run's codings held.
#pragma once
#include <cstdint>

#include "vorlix.h"

namespace vorlix {

// The options of the run's next writer or reader.
vorlix_options coding_options();
// The processor features the run's codings leave out (a test's mask).
void set_disabled_features(uint32_t features);
// While muted, progress events draw nothing (a comparison that found a
// difference shows no more numbers).
void mute_progress(bool muted);
// The peak of a finished or failing coding: the closing line gives the
// largest of them.
void note_coding_peak(uint64_t bytes);
uint64_t coding_peak();

// A writer or reader freed when the scope that made it ends.
struct WriterHandle {
    vorlix_writer* writer;
    explicit WriterHandle(vorlix_writer* w) : writer(w) {}
    WriterHandle(const WriterHandle&) = delete;
    ~WriterHandle() { vorlix_writer_free(writer); }
};
struct ReaderHandle {
    vorlix_reader* reader;
    explicit ReaderHandle(vorlix_reader* r) : reader(r) {}
    ReaderHandle(const ReaderHandle&) = delete;
    ~ReaderHandle() { vorlix_reader_free(reader); }
};

}  // namespace vorlix
