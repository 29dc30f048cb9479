// SPDX-License-Identifier: LGPL-3.0-or-later
// 32-bit binary arithmetic coder: codes one bit with the probability it is
// given, reading or writing the archive a settled byte at a time, and counts
// the bytes it reads and writes.
#pragma once
#include <cstdint>
#include <cstdio>

namespace vorlix {

enum class CoderMode : int32_t { Compress, Decompress };

// The split point of [low, high] for a 12-bit probability p of a 1; the 1
// takes [low, mid], the 0 (mid, high]. p below 2048 is raised by one so that
// p = 0 still leaves the 1 a share; mid < high for every p up to 4095.
inline uint32_t split_point(uint32_t low, uint32_t high, int32_t p) {
    const uint32_t q = uint32_t(p < 2048 ? p + 1 : p);
    const uint32_t range = high - low;
    return low + (range >> 12) * q + (((range & 0xFFF) * q) >> 12);
}

// Decoding a complete archive to its last bit reads exactly this many bytes
// past its end: the decoder preloads 4 bytes and then reads one per settled
// byte, while the encoder wrote the settled bytes and 1 flush byte.
constexpr uint32_t complete_archive_overrun = 4 - 1;

struct ArithmeticCoder {
    CoderMode mode;
    FILE* archive;
    uint32_t low = 0;
    uint32_t high = 0xFFFFFFFFu;
    uint32_t code_value = 0;
    int64_t bytes_written = 0;
    // Decompress: archive bytes read, and reads that found its end (each gave
    // 255). Past complete_archive_overrun of those the archive is known to be
    // truncated or damaged.
    int64_t bytes_read = 0;
    uint32_t bytes_past_end = 0;

    ArithmeticCoder(CoderMode mode, FILE* archive) : mode(mode), archive(archive) {}

    // Decompress: reads the first four bytes of the coded stream.
    void start_decoding() {
        for (int k = 0; k < 4; ++k) code_value = code_value * 256 + read_byte();
    }

    // Codes `bit` with probability p (0..4095) of a 1.
    void encode(int32_t bit, int32_t p) {
        const uint32_t mid = split_point(low, high, p);
        if (bit)
            high = mid;
        else
            low = mid + 1;
        settle();
    }
    // The bit that the coded stream holds, with probability p of a 1.
    int32_t decode(int32_t p) {
        const uint32_t mid = split_point(low, high, p);
        const int32_t bit = code_value <= mid;
        if (bit)
            high = mid;
        else
            low = mid + 1;
        settle();
        return bit;
    }
    // Compress: writes the byte that ends the coded stream.
    void flush() {
        putc(int(low >> 24), archive);
        ++bytes_written;
    }

private:
    // One archive byte; a read past the end gives 255 (the low eight bits of
    // the end-of-file value).
    uint32_t read_byte() {
        const int c = getc(archive);
        bytes_past_end += c == EOF;
        bytes_read += c != EOF;
        return uint32_t(c & 255);
    }
    // Shifts out the settled top bytes; no carry can reach them any more.
    void settle() {
        while (((low ^ high) & 0xFF000000u) == 0) {
            if (mode == CoderMode::Compress) {
                putc(int(high >> 24), archive);
                ++bytes_written;
            }
            low <<= 8;
            high = (high << 8) + 255;
            if (mode == CoderMode::Decompress) code_value = (code_value << 8) + read_byte();
        }
    }
};

}  // namespace vorlix
