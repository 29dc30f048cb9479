// SPDX-License-Identifier: LGPL-3.0-or-later
// SHA-256: 64-byte blocks through 64 rounds, the message padded with 0x80,
// zeros and its bit length, big-endian.
#include "driver/sha256.h"

#include <cstring>

namespace vorlix {

namespace {

// Computes a digest piece by piece: update gathers bytes into 64-byte blocks, compress_block folds
// each full block into the eight state words, and finish pads what is left and writes the state
// out. Between calls, block keeps the bytes not yet folded in, and held stays below 64. The
// padding is written into the same block and finish resets neither state nor length, so one hasher
// serves one message.
const uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
uint32_t rotate_right(uint32_t x, int32_t n) { return (x >> n) | (x << (32 - n)); }

void compress_block(uint32_t state[8], const uint8_t* block) {
    uint32_t w[64];
    // Built by shifts, so the result is the same on any byte order: bytes 01 02 03 04 give
    // 0x01020304.
    for (int32_t i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               uint32_t(block[4 * i + 3]);
    // Each word needs words up to 16 places back, so they are filled in ascending order. The sums
    // wrap modulo 2^32, as the algorithm requires.
    for (int32_t i = 16; i < 64; ++i) {
        const uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int32_t i = 0; i < 64; ++i) {
        const uint32_t s1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
        const uint32_t choice = (e & f) ^ (~e & g);
        const uint32_t t1 = h + s1 + choice + round_constants[i] + w[i];
        const uint32_t s0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = s0 + majority;
        // The moves run from h down to a, so that each value is copied before it is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the state from before the rounds chains this block to all earlier ones.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

}  // namespace

Sha256::Sha256()
    : state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      block{} {}

void Sha256::update(const uint8_t* bytes, size_t n) {
    length += n;
    // A partly filled block is topped up first: with 60 bytes held and 10 given, 4 complete the
    // block and 6 go on to the code below.
    if (held > 0) {
        const size_t take = n < size_t(64 - held) ? n : size_t(64 - held);
        memcpy(block + held, bytes, take);
        held += int32_t(take);
        bytes += take;
        n -= take;
        if (held < 64) return;
        compress_block(state, block);
        held = 0;
    }
    // Whole blocks are read straight from the caller's bytes; only the tail of under 64 is copied.
    for (; n >= 64; bytes += 64, n -= 64) compress_block(state, bytes);
    memcpy(block, bytes, n);
    held = int32_t(n);
}

void Sha256::finish(uint8_t digest[32]) {
    const uint64_t bits = length * 8;
    block[held++] = 0x80;
    // The last 8 bytes of the final block hold the bit length. When the 0x80 lands beyond byte 55,
    // this block is filled with zeros and another carries the length: a tail of 55 bytes fits in
    // one block, 56 need two.
    if (held > 56) {
        memset(block + held, 0, size_t(64 - held));
        compress_block(state, block);
        held = 0;
    }
    memset(block + held, 0, size_t(56 - held));
    // Highest byte first: a 3-byte message has 24 bits, so block[63] is 0x18 and the seven before
    // it are 0.
    for (int32_t i = 0; i < 8; ++i) block[56 + i] = uint8_t(bits >> (56 - 8 * i));
    compress_block(state, block);
    held = 0;
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(state[i] >> (24 - 8 * j));
}

void sha256_hex(const uint8_t digest[32], char text[65]) {
    static const char digits[] = "0123456789abcdef";
    for (int32_t i = 0; i < 32; ++i) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 15];
    }
    text[64] = 0;
}

}  // namespace vorlix
