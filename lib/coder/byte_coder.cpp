// Coding bytes as eight predicted bits each, or storing them at level 0.
#include "coder/arithmetic_coder.h"

namespace vorlix {

// Level 0 reads the archive in pieces of 256 KiB: a few thousand reads for a
// gigabyte, each piece small enough to stay in the processor's cache.
constexpr int32_t stored_piece = 256 << 10;

// One archive byte when decompressing, counted in bytes_read; a read past the
// end gives 255 (the low eight bits of the end-of-file value) and is counted
// in bytes_past_end instead.
static inline uint32_t read_archive_byte(FILE* archive, int64_t& bytes_read, uint32_t& bytes_past_end) {
    const int c = getc(archive);
    bytes_past_end += c == EOF;
    bytes_read += c != EOF;
    return uint32_t(c & 255);
}

ArithmeticCoder::ArithmeticCoder(int32_t level, int32_t coder_mode, FILE* archive, CodingState& coded,
                                 RandomSequence& random)
    : predictor(coded, random, level), level(level), coder_mode(coder_mode), archive(archive) {
    if (level > 0 && coder_mode == 1)
        for (int k = 0; k < 4; ++k) code_value = code_value * 256 + read_archive_byte(archive, bytes_read, bytes_past_end);
    if (level == 0 && coder_mode == 1) {
        stored_buffer.resize(stored_piece);
        stored = ByteReader(archive, stored_buffer.data(), size_t(stored_piece));
    }
}

int32_t ArithmeticCoder::code_bit(int32_t bit) {
    const uint32_t mid = split_point(low, high, predictor.p);
    if (coder_mode == 1) bit = code_value <= mid;
    predictor.coded.last_bit = bit;
    if (bit)
        high = mid;
    else
        low = mid + 1;
    predictor.update();
    // Shift out the settled top bytes; no carry can reach them any more.
    while (((low ^ high) & 0xFF000000u) == 0) {
        if (coder_mode == 0) putc(int(high >> 24), archive);
        low <<= 8;
        high = (high << 8) + 255;
        if (coder_mode == 1) code_value = (code_value << 8) + read_archive_byte(archive, bytes_read, bytes_past_end);
    }
    return bit;
}

void ArithmeticCoder::encode_byte(int32_t c) {
    if (level == 0) {
        putc(c & 255, archive);
        return;
    }
    for (int i = 7; i >= 0; --i) code_bit((c >> i) & 1);
}

int32_t ArithmeticCoder::decode_byte() {
    if (coder_mode == 0) return verify_source ? verify_source->next() : EOF;
    if (level == 0) return stored.next();
    // A damaged archive: end-of-file values, as at level 0, so that no
    // decoding loop can go on for ever on bytes that are not there.
    if (bytes_past_end > complete_archive_overrun) return EOF;
    int32_t c = 0;
    for (int i = 0; i < 8; ++i) c = c * 2 + code_bit(0);
    return c;
}

void ArithmeticCoder::encode_bytes(const uint8_t* bytes, size_t n) {
    if (level == 0) {
        fwrite(bytes, 1, n, archive);
        return;
    }
    for (size_t k = 0; k < n; ++k) encode_byte(bytes[k]);
}

size_t ArithmeticCoder::decode_bytes(uint8_t* out, size_t n) {
    if (coder_mode == 0) return verify_source ? verify_source->take(out, n) : 0;
    if (level == 0) return stored.take(out, n);
    // The end-of-file value comes only once the archive is known damaged, and
    // then for every call: it can be left to the next decode_byte.
    size_t k = 0;
    for (int32_t c; k < n && (c = decode_byte()) >= 0; ++k) out[k] = uint8_t(c);
    return k;
}

void ArithmeticCoder::flush() {
    if (coder_mode == 0 && level > 0) putc(int(low >> 24), archive);
}

}  // namespace vorlix
