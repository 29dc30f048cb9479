// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the text word model (word hashes, letter hash, line columns).
#include <algorithm>

#include "ref_model_parts.h"
#include "ref_models.h"

// Predicts text from the current word, the words before it, nearby bytes and the position in the
// line. Hashes and newline positions persist in the model and are updated once per byte, before
// the contexts that read them are set; mixing happens on every call.
void word_predict(WordModel& w, ref::Mixer& m) {
  if (w.map == nullptr) w.map.reset(new ref::ContextMap(1LL << (20 + ref::level), 21));

  if (ref::bpos == 0) {
    const int pos = ref::pos;
    // 1.
    int c = ref::back(1);
    if (c >= 'A' && c <= 'Z') c = c + 32;
    // 2.
    if ((c >= 'a' && c <= 'z') || c >= 128) {
      // 8416 is 32 * 263, so each further letter shifts older ones up five bits, and at most the
      // last seven affect the 32-bit hash.
      w.word_hash[0] = w.word_hash[0] * 8416u + (uint32_t)c;
      w.letter_hash = w.letter_hash * 15952u + (uint32_t)c;
    } else if (w.word_hash[0] != 0) {
      // Oldest first, or a hash would be overwritten before it moved on. Zeroing the current word
      // last makes further separators skip this branch, so a run of spaces counts once.
      w.word_hash[4] = w.word_hash[3] * 19u;
      w.word_hash[3] = w.word_hash[2] * 17u;
      w.word_hash[2] = w.word_hash[1] * 13u;
      w.word_hash[1] = w.word_hash[0] * 11u;
      w.word_hash[0] = 0;
    }
    // 3.
    if (c == 10) {
      w.prev_newline = w.last_newline;
      w.last_newline = pos - 1;
    }
    // 4.
    const uint32_t col = (uint32_t)std::min(pos - w.last_newline, 255);
    // 5.
    const uint32_t above = ref::hist_at(w.prev_newline + (int)col);
    // 6.
    const uint32_t b1 = ref::back(1), b2 = ref::back(2), b3 = ref::back(3);
    const uint32_t b4 = ref::back(4), b5 = ref::back(5), b6 = ref::back(6);
    const uint32_t* h = w.word_hash;
    const uint32_t l = h[0] * 271u + b1;
    // 7.
    ref::ContextMap& cm = *w.map;
    cm.set(l);                                 // 0
    cm.set(h[0]);                              // 1
    cm.set(l + h[1]);                          // 2
    cm.set(h[0] + 31u * h[1]);                 // 3
    cm.set(l + h[1] + 29u * h[2]);             // 4
    // Never reset at word ends, this hash spans words. Its multiplier is 16 * 997, so 24 bits
    // cover the last six letters and 20 bits the last five.
    cm.set(w.letter_hash & 0xFFFFFFu);         // 5
    cm.set(w.letter_hash & 0xFFFFFu);          // 6
    cm.set(l + h[2]);                          // 7
    cm.set(l + h[3]);                          // 8
    cm.set(l + h[4]);                          // 9
    cm.set(b4 | b2 << 8);                      // 10
    cm.set(b3 | b4 << 8);                      // 11
    cm.set(b1 | b3 << 8 | b5 << 16);           // 12
    cm.set(b2 | b4 << 8 | b6 << 16);           // 13
    cm.set(l + h[1] + h[3]);                   // 14
    cm.set(l + h[2] + h[3]);                   // 15
    cm.set(col << 16 | b1 << 8 | above);       // 16
    cm.set(b1 << 8 | above);                   // 17
    cm.set(col << 8 | b1);                     // 18
    cm.set(col);                               // 19
  }
  w.map->mix(m);
}

void ref_word_model(ref::Mixer& m) {
  static WordModel model;
  word_predict(model, m);
}
