// SPDX-License-Identifier: LGPL-3.0-or-later
// The common part of the public interface's writer and reader.
#include "api/api_context.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "base/failure.h"
#include "kernels/kernel_forms.h"

namespace vorlix {

namespace {

void forward_event(void* user, const Event& event) {
    const ApiContext& context = *static_cast<const ApiContext*>(user);
    vorlix_event out = {};
    out.entry = context.entry;
    out.at = event.at;
    switch (event.kind) {
        case EventKind::Note:
            out.kind = VORLIX_EVENT_NOTE;
            out.text = event.text;
            break;
        case EventKind::TransformFallback:
            out.kind = VORLIX_EVENT_TRANSFORM_FALLBACK;
            out.input = event.input;
            out.decoded = event.decoded;
            break;
        case EventKind::Progress:
            out.kind = VORLIX_EVENT_PROGRESS;
            break;
    }
    context.options.on_event(context.options.event_user, &out);
}

// The cookies of the streams over buffers and callbacks.
struct MemoryCookie {
    const uint8_t* data;
    size_t size;
    size_t at;
};

ssize_t read_memory(void* cookie, char* out, size_t n) {
    MemoryCookie& m = *static_cast<MemoryCookie*>(cookie);
    const size_t k = m.size - m.at < n ? m.size - m.at : n;
    std::memcpy(out, m.data + m.at, k);
    m.at += k;
    return ssize_t(k);
}

struct ReadCookie {
    vorlix_read_fn read;
    void* user;
};

ssize_t read_callback(void* cookie, char* out, size_t n) {
    const ReadCookie& r = *static_cast<ReadCookie*>(cookie);
    const long got = r.read(r.user, out, n);
    if (got < 0 || size_t(got) > n) {
        if (got >= 0) errno = EIO;
        return -1;
    }
    return ssize_t(got);
}

struct WriteCookie {
    vorlix_write_fn write;
    void* user;
};

ssize_t write_callback(void* cookie, const char* data, size_t n) {
    const WriteCookie& w = *static_cast<WriteCookie*>(cookie);
    return w.write(w.user, data, n) == 0 ? ssize_t(n) : -1;
}

template <class Cookie>
int close_cookie(void* cookie) {
    delete static_cast<Cookie*>(cookie);
    return 0;
}

// A stream over `cookie` (made here, freed when the stream closes), or null.
template <class Cookie>
FILE* open_cookie_stream(const Cookie& value, const char* mode, cookie_io_functions_t io) {
    auto* cookie = new (std::nothrow) Cookie(value);
    if (!cookie) return nullptr;
    io.close = close_cookie<Cookie>;
    FILE* stream = fopencookie(cookie, mode, io);
    if (!stream) delete cookie;
    return stream;
}

}  // namespace

ApiContext::ApiContext(const vorlix_options* given) {
    vorlix_options_init(&options);
    if (given) options = *given;
    error = {VORLIX_OK, -1, -1, 0};
    resources.allocator.allocate = options.allocate;
    resources.allocator.release = options.release;
    resources.allocator.opaque = options.allocator_user;
    // Both or neither: a block from one must go back to the same.
    if (!options.allocate || !options.release) resources.allocator = Allocator{};
    if (options.on_event) resources.events = {forward_event, this};
}

vorlix_result ApiContext::set_error(vorlix_result result, int64_t at_entry, int64_t offset, int system_errno) {
    if (!failed()) error = {result, offset, at_entry, system_errno};
    return error.result;
}

vorlix_result ApiContext::error_of_exception() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return set_error(VORLIX_ERROR_OUT_OF_MEMORY, entry);
    } catch (const RunFailure& failure) {
        if (std::strcmp(failure.message, "Out of memory") == 0) return set_error(VORLIX_ERROR_OUT_OF_MEMORY, entry);
        if (std::strncmp(failure.message, "This build runs the", 19) == 0)
            return set_error(VORLIX_ERROR_KERNEL_FORM, entry);
        // The rest: a temporary stream that failed (errno tells why).
        return set_error(VORLIX_ERROR_IO, entry, -1, errno ? errno : EIO);
    } catch (...) {
        return set_error(VORLIX_ERROR_IO, entry, -1, EIO);
    }
}

bool ApiContext::choose_kernels() {
    char refusal[96];
    resources.kernels = choose_kernel_form(forced_kernel_form(), options.disabled_features, refusal, sizeof refusal);
    if (resources.kernels) return true;
    set_error(VORLIX_ERROR_KERNEL_FORM);
    return false;
}

FILE* open_memory_reader(const void* data, size_t size) {
    cookie_io_functions_t io = {};
    io.read = read_memory;
    return open_cookie_stream(MemoryCookie{static_cast<const uint8_t*>(data), size, 0}, "r", io);
}

FILE* open_callback_reader(vorlix_read_fn read, void* user) {
    cookie_io_functions_t io = {};
    io.read = read_callback;
    return open_cookie_stream(ReadCookie{read, user}, "r", io);
}

FILE* open_callback_writer(vorlix_write_fn write, void* user) {
    cookie_io_functions_t io = {};
    io.write = write_callback;
    return open_cookie_stream(WriteCookie{write, user}, "w", io);
}

}  // namespace vorlix
