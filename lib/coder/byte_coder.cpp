// SPDX-License-Identifier: LGPL-3.0-or-later
// Coding bytes as eight predicted bits each, or storing them at level 0.
#include "coder/byte_coder.h"

namespace vorlix {

// Level 0 reads the archive in pieces of 256 KiB: a few thousand reads for a
// gigabyte, each piece small enough to stay in the processor's cache.
constexpr int32_t stored_piece = 256 << 10;

ByteCoder::ByteCoder(int32_t level, CoderMode mode, FILE* archive, CodingState& coded, RandomSequence& random)
    : predictor(coded, random, level), arithmetic(mode, archive), level(level), mode(mode), archive(archive) {
    if (level > 0 && mode == CoderMode::Decompress) arithmetic.start_decoding();
    if (level == 0 && mode == CoderMode::Decompress) {
        stored_buffer.resize(stored_piece);
        stored = ByteReader(archive, stored_buffer.data(), size_t(stored_piece));
    }
}

void ByteCoder::encode_byte(int32_t c) {
    if (level == 0) {
        putc(c & 255, archive);
        ++stored_written;
        return;
    }
    for (int i = 7; i >= 0; --i) code_bit((c >> i) & 1);
}

int32_t ByteCoder::decode_byte() {
    if (mode == CoderMode::Compress) return verify_source ? verify_source->next() : EOF;
    if (level == 0) return stored.next();
    // A damaged archive: end-of-file values, as at level 0, so that no
    // decoding loop can go on for ever on bytes that are not there.
    if (arithmetic.bytes_past_end > complete_archive_overrun) return EOF;
    int32_t c = 0;
    for (int i = 0; i < 8; ++i) c = c * 2 + code_bit(0);
    return c;
}

void ByteCoder::encode_bytes(const uint8_t* bytes, size_t n) {
    if (level == 0) {
        stored_written += int64_t(fwrite(bytes, 1, n, archive));
        return;
    }
    // A byte's first bit is predicted as the last bit of the byte before it
    // is coded, the others as the byte's own bits are: the prefetch hint is
    // the byte those predictions are for.
    CodingState& coded = predictor.coded;
    for (size_t k = 0; k < n; ++k) {
        const int32_t c = bytes[k];
        coded.coming_byte = c;
        for (int i = 7; i >= 1; --i) code_bit((c >> i) & 1);
        coded.coming_byte = k + 1 < n ? bytes[k + 1] : -1;
        code_bit(c & 1);
    }
    coded.coming_byte = -1;
}

size_t ByteCoder::decode_bytes(uint8_t* out, size_t n) {
    if (mode == CoderMode::Compress) return verify_source ? verify_source->take(out, n) : 0;
    if (level == 0) return stored.take(out, n);
    // The end-of-file value comes only once the archive is known damaged, and
    // then for every call: it can be left to the next decode_byte.
    size_t k = 0;
    for (int32_t c; k < n && (c = decode_byte()) >= 0; ++k) out[k] = uint8_t(c);
    return k;
}

void ByteCoder::flush() {
    if (mode == CoderMode::Compress && level > 0) arithmetic.flush();
}

}  // namespace vorlix
