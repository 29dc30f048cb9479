// SPDX-License-Identifier: LGPL-3.0-or-later
// A stream read in large pieces, or a range of memory, handed out a byte or a
// run of bytes at a time, with the count and the end that reading it byte by
// byte would show.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vorlix {

class ByteReader {
public:
    // Nothing to read.
    ByteReader() = default;
    // The rest of `file`, from its position, read into `buffer` (`capacity`
    // bytes, which the caller owns) when needed, never before.
    ByteReader(FILE* file, uint8_t* buffer, size_t capacity);
    // The `size` bytes at `data`.
    ByteReader(const uint8_t* data, size_t size);

    // The next byte, or EOF once none is left (which sets met_end, as a read
    // past the end sets the end-of-file flag of a stream).
    int next() {
        if (at_ == end_ && !refill()) {
            met_end = true;
            return EOF;
        }
        return *at_++;
    }

    // The next bytes up to n, as many next() calls, stopping before the first
    // that would give EOF (so met_end is not set); returns how many it copied.
    size_t take(uint8_t* out, size_t n);

    // Up to n of the next bytes where they lie, without a copy: sets `at`
    // and returns how many (fewer at the end of the buffer, 0 at the end).
    // They count as handed out.
    size_t view(const uint8_t*& at, size_t n) {
        if (at_ == end_ && !refill()) return 0;
        const size_t here = size_t(end_ - at_) < n ? size_t(end_ - at_) : n;
        at = at_;
        at_ += here;
        return here;
    }

    // Takes the next bytes while they repeat the n at `bytes`, and the first
    // that does not: returns how many did. `last` becomes that byte, EOF
    // where none was left, or when all n did, the last of them.
    size_t match(const uint8_t* bytes, size_t n, int& last);

    // Bytes handed out so far.
    int64_t taken() const { return before_ + (at_ - start_); }

    // True when no byte is left (and nothing is handed out).
    bool at_end() const;

    // A place to come back to, and coming back: the bytes from there on are
    // handed out again (a file is sought back when they left the buffer).
    struct Mark {
        int64_t taken;
        bool met_end;
    };
    Mark mark() const { return {taken(), met_end}; }
    void back_to(const Mark& m);

    // A byte was asked for past the end.
    bool met_end = false;

private:
    // Reads the next piece of the file; false when there is none.
    bool refill();

    FILE* file_ = nullptr;  // none for a range of memory
    uint8_t* buffer_ = nullptr;
    size_t capacity_ = 0;
    const uint8_t* start_ = nullptr;  // the piece being handed out
    const uint8_t* at_ = nullptr;
    const uint8_t* end_ = nullptr;
    int64_t before_ = 0;  // bytes of the pieces before it
    bool drained_ = false;  // the file gave no more
};

}  // namespace vorlix
