// SPDX-License-Identifier: LGPL-3.0-or-later
// The events of a coding as the console shows them.
#include "driver/console_events.h"

#include <cstdio>

#include "driver/progress.h"

namespace vorlix {

namespace {

void print_event(void*, const Event& event) {
    switch (event.kind) {
        case EventKind::Note:
            fputs(event.text, stdout);
            break;
        case EventKind::TransformFallback:
            end_progress_field();
            printf("Transform fails at %ld, input=%d decoded=%d, skipping...\n", long(event.at), event.input,
                   event.decoded);
            break;
        case EventKind::Progress:
            show_progress(event.at);
            break;
    }
}

}  // namespace

EventSink console_events() { return {print_event, nullptr}; }

}  // namespace vorlix
