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
// ones some coding touched, cleared (or given back to the system), and pays
// no page faults for them. Its end (to 64 bytes) meets an inaccessible page,
// so that running off it still faults.
size_t page_bytes() { return size_t(sysconf(_SC_PAGESIZE)); }
size_t mapped_bytes(size_t bytes) { return (bytes + page_bytes() - 1) / page_bytes() * page_bytes(); }
size_t start_offset(size_t bytes) { return (mapped_bytes(bytes) - bytes) & ~size_t(63); }

struct KeptBlock {
    void* block;
    size_t bytes;
    // Its resident pages after the first coding since it was mapped or given
    // back (0: not yet known).
    size_t first_resident;
};

// The blocks released and not yet handed out again, and those handed out
// (for what they keep).
struct KeptBlocks {
    std::mutex lock;
    KeptBlock blocks[256];
    int32_t count = 0;
    KeptBlock out[256];
    int32_t out_count = 0;
};

KeptBlocks& kept_blocks() {
    static KeptBlocks kept;
    return kept;
}

// Clears the resident pages of a block (or, with `count_only`, counts them)
// and gives their count; the others are still zero.
size_t clear_resident_pages(char* start, size_t mapped, bool count_only) {
    const size_t page = page_bytes();
    unsigned char resident[4096];
    size_t count = 0;
    for (size_t at = 0; at < mapped;) {
        const size_t pages = (mapped - at) / page < sizeof resident ? (mapped - at) / page : sizeof resident;
        if (mincore(start + at, pages * page, resident) != 0) {
            if (!count_only) std::memset(start + at, 0, pages * page);
            count += pages;
        } else {
            for (size_t k = 0; k < pages; ++k) {
                if (!(resident[k] & 1)) continue;
                if (!count_only) std::memset(start + at + k * page, 0, page);
                ++count;
            }
        }
        at += pages * page;
    }
    return count;
}

// Makes a kept block zero again for its next use. Clearing costs every page
// some coding since the last reset touched; a page given back costs a fault
// (several clearings) when it is touched again. Codings that touch few and
// scattered pages (hashed tables at the higher levels) make the resident
// pages grow use after use, so when they are twice those of the first
// coding after a reset the pages are given back instead.
void reset_kept_block(KeptBlock& kept, size_t mapped) {
    char* const start = static_cast<char*>(kept.block) - start_offset(kept.bytes);
    const size_t resident = clear_resident_pages(start, mapped, true);
    if (kept.first_resident && resident > 2 * kept.first_resident &&
        madvise(start, mapped, MADV_DONTNEED) == 0) {
        kept.first_resident = 0;
        return;
    }
    if (!kept.first_resident) kept.first_resident = resident;
    clear_resident_pages(start, mapped, false);
}

void* map_fresh_pages(size_t bytes) {
    const size_t mapped = mapped_bytes(bytes);
    KeptBlocks& kept = kept_blocks();
    std::lock_guard<std::mutex> hold(kept.lock);
    KeptBlock handed{nullptr, bytes, 0};
    for (int32_t i = kept.count - 1; i >= 0; --i) {
        if (kept.blocks[i].bytes != bytes) continue;
        handed = kept.blocks[i];
        kept.blocks[i] = kept.blocks[--kept.count];
        reset_kept_block(handed, mapped);
        break;
    }
    if (!handed.block) {
        void* base = mmap(nullptr, mapped + page_bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return nullptr;
        char* const start = static_cast<char*>(base);
        mprotect(start + mapped, page_bytes(), PROT_NONE);
        handed.block = start + start_offset(bytes);
    }
    if (kept.out_count < int32_t(sizeof kept.out / sizeof kept.out[0])) kept.out[kept.out_count++] = handed;
    return handed.block;
}

void unmap_fresh_pages(void* block, size_t bytes) {
    KeptBlocks& kept = kept_blocks();
    std::lock_guard<std::mutex> hold(kept.lock);
    KeptBlock released{block, bytes, 0};
    for (int32_t i = 0; i < kept.out_count; ++i) {
        if (kept.out[i].block != block) continue;
        released = kept.out[i];
        kept.out[i] = kept.out[--kept.out_count];
        break;
    }
    if (kept.count < int32_t(sizeof kept.blocks / sizeof kept.blocks[0])) {
        kept.blocks[kept.count++] = released;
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
