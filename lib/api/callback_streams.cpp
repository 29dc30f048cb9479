// SPDX-License-Identifier: LGPL-3.0-or-later
// Buffers and callbacks as streams, through the C library's custom streams.
#include "api/callback_streams.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace vorlix {

#ifndef _WIN32

namespace {

// The cookies of the streams over buffers and callbacks.
struct MemoryCookie {
    // Borrowed, not copied: the caller's buffer must outlive the stream.
    const uint8_t* data;
    size_t size;
    // Never passes size, so the subtraction in read_memory can't wrap.
    size_t at;
};

ssize_t read_memory(void* cookie, char* out, size_t n) {
    MemoryCookie& m = *static_cast<MemoryCookie*>(cookie);
    // With size 10, at 8 and n 4 this copies 2 bytes. At the end it copies none, and the zero
    // returned is what the C library takes as end of file.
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
    // A count above n would claim bytes beyond the space given, so it is treated as a failure. The
    // callback believed it had succeeded, hence the EIO; after a negative result its own errno is
    // kept.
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

// A template because the cookie arrives as a void pointer and must be deleted as the type it was
// made with. The user pointer inside it is not freed.
template <class Cookie>
int close_cookie(void* cookie) {
    delete static_cast<Cookie*>(cookie);
    return 0;
}

// A stream over `cookie` (made here, freed when the stream closes), or null.
template <class Cookie>
FILE* open_cookie_stream(const Cookie& value, const char* mode, cookie_io_functions_t io) {
    // No exception here: a lack of memory gives null, just as a failed fopencookie does, so
    // callers have one case to handle.
    auto* cookie = new (std::nothrow) Cookie(value);
    if (!cookie) return nullptr;
    io.close = close_cookie<Cookie>;
    FILE* stream = fopencookie(cookie, mode, io);
    // Without a stream the close function never runs, so the cookie has to be freed here.
    if (!stream) delete cookie;
    return stream;
}

}  // namespace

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

#else

// The null reaches the caller as stream_unavailable(), which is VORLIX_ERROR_UNSUPPORTED in this
// build.
FILE* open_memory_reader(const void*, size_t) { return nullptr; }
FILE* open_callback_reader(vorlix_read_fn, void*) { return nullptr; }
FILE* open_callback_writer(vorlix_write_fn, void*) { return nullptr; }

#endif

}  // namespace vorlix
