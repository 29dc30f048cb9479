// SPDX-License-Identifier: LGPL-3.0-or-later
// The resources of the coding running on each thread.
#include "base/coding_resources.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(VORLIX_FUZZING) && !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#endif

namespace vorlix {

namespace {

// Constant-initialised, so that they exist before any array of another
// unit's start-up is built.
constinit CodingResources process_resources;
constinit thread_local CodingResources* installed = nullptr;

#if defined(VORLIX_FUZZING) && !defined(_WIN32)
// The fuzzing build runs thousands of short codings in one process. A large
// table is mapped outside the sanitizer's allocator (whose bookkeeping
// covers the whole block) and kept when released: the next coding that asks
// for a block of that size gets it back with only its resident pages, the
// ones some coding touched, cleared, and pays no page faults for them. Its
// end (to 64 bytes) meets an inaccessible page, so that running off it still
// faults.
size_t page_bytes() { return size_t(sysconf(_SC_PAGESIZE)); }
size_t mapped_bytes(size_t bytes) { return (bytes + page_bytes() - 1) / page_bytes() * page_bytes(); }
size_t start_offset(size_t bytes) { return (mapped_bytes(bytes) - bytes) & ~size_t(63); }

struct KeptBlock {
    void* block;
    size_t bytes;
};

// The blocks released and not yet handed out again.
struct KeptBlocks {
    std::mutex lock;
    KeptBlock blocks[256];
    int32_t count = 0;
};

KeptBlocks& kept_blocks() {
    static KeptBlocks kept;
    return kept;
}

// Clears the resident pages of a kept block; the others are still zero.
void clear_touched_pages(char* start, size_t mapped) {
    const size_t page = page_bytes();
    unsigned char resident[4096];
    for (size_t at = 0; at < mapped;) {
        const size_t pages = (mapped - at) / page < sizeof resident ? (mapped - at) / page : sizeof resident;
        if (mincore(start + at, pages * page, resident) != 0) {
            std::memset(start + at, 0, pages * page);
        } else {
            for (size_t k = 0; k < pages; ++k)
                if (resident[k] & 1) std::memset(start + at + k * page, 0, page);
        }
        at += pages * page;
    }
}

void* map_fresh_pages(size_t bytes) {
    const size_t mapped = mapped_bytes(bytes);
    {
        KeptBlocks& kept = kept_blocks();
        std::lock_guard<std::mutex> hold(kept.lock);
        for (int32_t i = kept.count - 1; i >= 0; --i) {
            if (kept.blocks[i].bytes != bytes) continue;
            void* const block = kept.blocks[i].block;
            kept.blocks[i] = kept.blocks[--kept.count];
            clear_touched_pages(static_cast<char*>(block) - start_offset(bytes), mapped);
            return block;
        }
    }
    void* base = mmap(nullptr, mapped + page_bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    char* const start = static_cast<char*>(base);
    mprotect(start + mapped, page_bytes(), PROT_NONE);
    return start + start_offset(bytes);
}

void unmap_fresh_pages(void* block, size_t bytes) {
    KeptBlocks& kept = kept_blocks();
    std::lock_guard<std::mutex> hold(kept.lock);
    if (kept.count < int32_t(sizeof kept.blocks / sizeof kept.blocks[0])) {
        kept.blocks[kept.count++] = {block, bytes};
        return;
    }
    munmap(static_cast<char*>(block) - start_offset(bytes), mapped_bytes(bytes) + page_bytes());
}
#endif

}  // namespace

void* CodingResources::allocate_zeroed(size_t bytes) {
#if defined(VORLIX_FUZZING) && !defined(_WIN32)
    if (!allocator.allocate && bytes >= fresh_pages_bytes) return map_fresh_pages(bytes);
#endif
    if (!allocator.allocate) return std::calloc(bytes, 1);
    void* block = allocator.allocate(allocator.opaque, bytes);
    if (block) std::memset(block, 0, bytes);
    return block;
}

void CodingResources::release(void* block, size_t bytes) {
#if defined(VORLIX_FUZZING) && !defined(_WIN32)
    if (!allocator.release && bytes >= fresh_pages_bytes) {
        if (block) unmap_fresh_pages(block, bytes);
        return;
    }
#else
    (void)bytes;
#endif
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
