// SPDX-License-Identifier: LGPL-3.0-or-later
// The run's coding options and the console's view of coding events.
#include "driver/coding_options.h"

#include <cstdio>

#include "driver/progress.h"

namespace vorlix {

namespace {

struct RunCodings {
    uint32_t disabled_features = 0;
    bool progress_muted = false;
    uint64_t peak = 0;
};

RunCodings run_codings;

void print_event(void*, const vorlix_event* event) {
    switch (event->kind) {
        case VORLIX_EVENT_NOTE:
            fputs(event->text, stdout);
            break;
        case VORLIX_EVENT_TRANSFORM_FALLBACK:
            end_progress_field();
            printf("Transform fails at %ld, input=%d decoded=%d, skipping...\n", long(event->at), event->input,
                   event->decoded);
            break;
        case VORLIX_EVENT_PROGRESS:
            if (!run_codings.progress_muted) show_progress(event->at);
            break;
    }
}

// A temporary file for a block (its failure is reported with the writer's
// error).
FILE* open_temporary(void*) { return tmpfile(); }

}  // namespace

vorlix_options coding_options() {
    vorlix_options options;
    vorlix_options_init(&options);
    options.on_event = print_event;
    options.open_temporary = open_temporary;
    options.disabled_features = run_codings.disabled_features;
    return options;
}

void set_disabled_features(uint32_t features) { run_codings.disabled_features = features; }
void mute_progress(bool muted) { run_codings.progress_muted = muted; }

void note_coding_peak(uint64_t bytes) {
    if (bytes > run_codings.peak) run_codings.peak = bytes;
}

uint64_t coding_peak() { return run_codings.peak; }

}  // namespace vorlix
