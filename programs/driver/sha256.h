// SPDX-License-Identifier: LGPL-3.0-or-later
// SHA-256 over a stream of bytes, fed in pieces of any size.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vorlix {

struct Sha256 {
    uint32_t state[8];
    uint8_t block[64];
    uint64_t length = 0;  // bytes fed so far
    int32_t held = 0;     // bytes of `block` filled

    Sha256();
    void update(const uint8_t* bytes, size_t n);
    // The digest of everything fed; the hasher is then spent.
    void finish(uint8_t digest[32]);
};

// The digest as 64 lowercase hexadecimal digits and a terminating zero.
void sha256_hex(const uint8_t digest[32], char text[65]);

}  // namespace vorlix
