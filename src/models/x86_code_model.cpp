// Twelve instruction contexts, one per assumed opcode position 1 to 12 bytes back.
#include "models/x86_code_model.h"

#include "coder/coding_state.h"
#include "driver/compression_level.h"
#include "primitives/hashed_context_map.h"

namespace {

uint32_t last_contexts[12];

HashedContextMap& map() {
    static HashedContextMap map(int64_t(128 * 1024) << compression_level, 12);
    return map;
}

}  // namespace

uint32_t x86_context(int32_t i, uint32_t extra) {
    const uint32_t op = byte_history.back(i + 1);
    const uint32_t p1 = byte_history.back(i + 2);
    const uint32_t p2 = byte_history.back(i + 3);
    // Two-byte opcode, operand-size and address-size prefixes in the two bytes before.
    uint32_t f = 0;
    if (p1 == 0x0F) f += 1;
    if (p1 == 0x66) f += 2;
    if (p1 == 0x67) f += 3;
    if (p2 == 0x0F) f += 4;
    if (p2 == 0x66) f += 8;
    if (p2 == 0x67) f += 12;
    const uint32_t modrm = i > 0 ? (uint32_t(byte_history.back(i)) & 0xC7) << 12 : 0;
    return f | op << 4 | modrm | extra << 20;
}

void X86CodeModel::set_contexts() {
    HashedContextMap& m = map();
    // Positions 6 to 12 back also hold the last byte.
    for (int32_t i = 0; i < 12; ++i) {
        last_contexts[i] = x86_context(i, i > 4 ? byte_history.back(1) : 0);
        m.set_context(last_contexts[i]);
    }
}

void X86CodeModel::predict(LogisticMixer& m) { map().predict_into(m); }

const uint32_t* X86CodeModel::contexts() { return last_contexts; }
