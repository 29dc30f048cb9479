// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the x86 code model (opcode, prefixes and ModRM at twelve assumed positions).
#include "ref_model_parts.h"
#include "ref_models.h"

// Predicts x86 code without knowing where instructions start: each of twelve contexts supposes an
// opcode i + 1 bytes back, and combines it with preceding prefixes and the byte after it.
uint32_t x86_context(int i, int extra) {
  // 1.
  const int op = ref::back(i + 1), p1 = ref::back(i + 2), p2 = ref::back(i + 3);
  // 2.
  uint32_t f = 0;
  if (p1 == 0x0F) f += 1;
  if (p1 == 0x66) f += 2;
  if (p1 == 0x67) f += 3;
  if (p2 == 0x0F) f += 4;
  if (p2 == 0x66) f += 8;
  // The sum stays within 0 to 15, below the opcode's bits: 0x0F preceded by 0x66 gives 1 + 8 = 9.
  if (p2 == 0x67) f += 12;
  // 3.
  const uint32_t mm = i > 0 ? (uint32_t)(ref::back(i) & 0xC7) << 12 : 0u;
  // 4.
  return f | (uint32_t)op << 4 | mm | (uint32_t)extra << 20;
}

void x86_predict(X86Model& x, ref::Mixer& m) {
  if (x.map == nullptr) x.map.reset(new ref::ContextMap((128LL << 10) << ref::level, 12));
  if (ref::bpos == 0) {
    for (int i = 0; i < 12; i++) x.map->set(x86_context(i, i > 4 ? ref::back(1) : 0));
  }
  x.map->mix(m);
}

void ref_x86_model(ref::Mixer& m) {
  static X86Model model;
  x86_predict(model, m);
}
