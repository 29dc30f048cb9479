// SPDX-License-Identifier: LGPL-3.0-or-later
// Reading a stream in pieces, or memory, as if byte by byte.
#include "coder/byte_reader.h"

#include <cstring>

namespace vorlix {

ByteReader::ByteReader(FILE* file, uint8_t* buffer, size_t capacity)
    : file_(file), buffer_(buffer), capacity_(capacity), start_(buffer), at_(buffer), end_(buffer) {}

ByteReader::ByteReader(const uint8_t* data, size_t size) : start_(data), at_(data), end_(data + size) {}

bool ByteReader::refill() {
    // At its end the stream is not asked again.
    if (!file_ || drained_) return false;
    before_ += at_ - start_;
    const size_t got = fread(buffer_, 1, capacity_, file_);
    start_ = at_ = buffer_;
    end_ = buffer_ + got;
    drained_ = got == 0;
    return got > 0;
}

size_t ByteReader::match(const uint8_t* bytes, size_t n, int& last) {
    size_t same = 0;
    const uint8_t* at = nullptr;
    while (same < n) {
        const size_t here = view(at, n - same);
        if (here == 0) {
            last = EOF;
            return same;
        }
        if (memcmp(at, bytes + same, here) != 0) {
            size_t common = 0;
            while (at[common] == bytes[same + common]) ++common;
            last = at[common];
            // The bytes after the one that differs are not taken.
            at_ -= here - common - 1;
            return same + common;
        }
        last = at[here - 1];
        same += here;
    }
    return same;
}

bool ByteReader::at_end() const {
    if (at_ != end_) return false;
    if (!file_ || drained_) return true;
    // The buffer is used up, so the stream stands at the next byte.
    const int c = getc(file_);
    if (c == EOF) return true;
    ungetc(c, file_);
    return false;
}

void ByteReader::back_to(const Mark& m) {
    met_end = m.met_end;
    if (m.taken >= before_) {
        at_ = start_ + (m.taken - before_);
        return;
    }
    // The stream stands at the end of the buffer's piece, no further than a
    // few pieces past the mark.
    fseek(file_, long(m.taken - (before_ + (end_ - start_))), SEEK_CUR);
    before_ = m.taken;
    start_ = at_ = end_ = buffer_;
    drained_ = false;
}

size_t ByteReader::take(uint8_t* out, size_t n) {
    size_t done = 0;
    const uint8_t* at = nullptr;
    for (size_t here; done < n && (here = view(at, n - done)) > 0; done += here) memcpy(out + done, at, here);
    return done;
}

}  // namespace vorlix
