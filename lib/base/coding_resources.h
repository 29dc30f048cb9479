// SPDX-License-Identifier: LGPL-3.0-or-later
// What one coding owns besides its tables: the count of the memory its arrays
// hold, the kernel form its mixers and context maps run, the allocator its
// arrays come from and where its events go.
//
// An array or a kernel user takes the resources installed on its thread when
// it is created (ResourceScope), and keeps them: two codings on two threads
// share nothing, and an object freed on another thread is released to the
// coding that made it. Outside every scope, objects take the process's own
// resources (tests that build one model, the program's own arrays).
#pragma once
#include <cstddef>
#include <cstdint>

namespace vorlix {

struct KernelForm;

// Counters of noted allocations. 64-bit so that the report stays right at
// every level (level 9 holds more than 2^31 bytes at once).
struct MemoryStats {
    int64_t current_bytes = 0;
    int64_t peak_bytes = 0;
    void note_alloc(int64_t bytes) {
        current_bytes += bytes;
        if (current_bytes > peak_bytes) peak_bytes = current_bytes;
    }
    void note_release(int64_t bytes) { current_bytes -= bytes; }
};

// Where the memory of the arrays comes from: null functions mean calloc and
// free. `allocate` need not zero; the arrays clear what they get.
struct Allocator {
    void* (*allocate)(void* opaque, size_t bytes) = nullptr;
    void (*release)(void* opaque, void* block) = nullptr;
    void* opaque = nullptr;
};

// What a coding reports while it runs.
enum class EventKind : int32_t {
    Note,               // `text`: an image or JPEG note ("JPEG 640x400 ")
    TransformFallback,  // a block failed its check: `at` (file offset), `input`, `decoded`
    Progress,           // `at` bytes of the current entry done (multiples of 4096)
};

struct Event {
    EventKind kind;
    const char* text = nullptr;
    int64_t at = 0;
    int32_t input = 0;
    int32_t decoded = 0;
};

struct EventSink {
    void (*send)(void* user, const Event& event) = nullptr;  // null: events are dropped
    void* user = nullptr;
};

// From 64 KiB: the sanitizer's allocator maps each block above 128 KiB anew
// and unmaps it when freed, so that its pages fault in again at every coding.
constexpr size_t fresh_pages_bytes = size_t(1) << 16;

struct CodingResources {
    MemoryStats memory;
    const KernelForm* kernels = nullptr;  // null: the best form the processor runs
    Allocator allocator;
    EventSink events;

    // A block of `bytes` zero bytes, or null. In the fuzzing build, without
    // an allocator of the caller's, blocks of fresh_pages_bytes or more are
    // fresh pages from the system: they cost only where a coding touches them.
    void* allocate_zeroed(size_t bytes);
    // Gives back a block of allocate_zeroed(bytes).
    void release(void* block, size_t bytes);
};

// The resources installed on this thread, or the process's own.
CodingResources& current_resources();

// Installs `resources` on this thread for the scope's lifetime (scopes nest).
class ResourceScope {
public:
    explicit ResourceScope(CodingResources& resources);
    ~ResourceScope();
    ResourceScope(const ResourceScope&) = delete;
    ResourceScope& operator=(const ResourceScope&) = delete;

private:
    CodingResources* previous_;
};

// Sends `event` to the current resources' sink.
void send_event(const Event& event);

// A Note event of the text that printf would write (cut at 127 bytes).
__attribute__((format(printf, 1, 2))) void send_note(const char* format, ...);

// A Progress event of n bytes done, when n is a positive multiple of 4096.
inline void report_progress(int64_t n) {
    if (n > 0 && n % 4096 == 0) send_event({EventKind::Progress, nullptr, n});
}

}  // namespace vorlix
