// SPDX-License-Identifier: LGPL-3.0-or-later
// The resources of the coding running on each thread.
#include "base/coding_resources.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorlix {

namespace {

// Constant-initialised, so that they exist before any array of another
// unit's start-up is built.
constinit CodingResources process_resources;
constinit thread_local CodingResources* installed = nullptr;

}  // namespace

void* CodingResources::allocate_zeroed(size_t bytes) {
    if (!allocator.allocate) return std::calloc(bytes, 1);
    void* block = allocator.allocate(allocator.opaque, bytes);
    if (block) std::memset(block, 0, bytes);
    return block;
}

void CodingResources::release(void* block) {
    if (!allocator.release)
        std::free(block);
    else if (block)
        allocator.release(allocator.opaque, block);
}

CodingResources& current_resources() { return installed ? *installed : process_resources; }

ResourceScope::ResourceScope(CodingResources& resources) : previous_(installed) { installed = &resources; }

ResourceScope::~ResourceScope() { installed = previous_; }

void send_event(const Event& event) {
    const EventSink& sink = current_resources().events;
    if (sink.send) sink.send(sink.user, event);
}

void send_note(const char* format, ...) {
    if (!current_resources().events.send) return;
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    send_event({EventKind::Note, text});
}

}  // namespace vorlix
