// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the record model (record length from byte recurrences, column contexts).
#include <algorithm>

#include "ref_model_parts.h"
#include "ref_models.h"

// Estimates a record length from bytes that recur at equal distances, and feeds the mixer from
// contexts built on it. At each byte boundary the gap to the last byte's previous occurrence is
// tested, two candidate lengths compete by count, and twelve contexts are set in four maps. Only
// then is the current position entered in the tables. The maps are mixed on every bit with the
// contexts set at the last boundary.
void record_predict(RecordModel& r, ref::Mixer& m) {
  // Built on the first call because the size of r4 depends on ref::level at that moment.
  if (r.r1 == nullptr) {
    r.r1.reset(new ref::ContextMap(32LL << 10, 3));
    r.r2.reset(new ref::ContextMap(16LL << 10, 3));
    r.r3.reset(new ref::ContextMap(64LL << 10, 3));
    r.r4.reset(new ref::ContextMap((64LL << 10) << ref::level, 3));
  }

  if (ref::bpos == 0) {
    const int pos = ref::pos;
    const int c = ref::back(1);
    const uint32_t w = ref::c4 & 0xFFFF;
    int* lp = r.last_positions[c];
    const int P1 = lp[0], P2 = lp[1], P3 = lp[2], P4 = lp[3];
    // The test below wants four equal gaps in a row. A gap of 15 or less must also show the same
    // byte five and six gaps back, since short repeats easily occur by chance.
    const int rr = pos - P1;

    // 1. Period test.
    if (rr > 1 && rr == P1 - P2 && rr == P2 - P3 && rr == P3 - P4 &&
        (rr > 15 || (ref::hist_at(pos - 5 * rr - 1) == c && ref::hist_at(pos - 6 * rr - 1) == c))) {
      if (rr == r.a_length) {
        r.a_count = r.a_count + 1;
      } else if (rr == r.b_length) {
        r.b_count = r.b_count + 1;
      } else if (r.a_count > r.b_count) {
        // A new length replaces the candidate with the lower count; on a tie, a gives way.
        r.b_length = rr;
        r.b_count = 1;
      } else {
        r.a_length = rr;
        r.a_count = 1;
      }
    }
    // 2.
    if (r.a_count > 15 && r.record_length != r.a_length) {
      // Adopted at the sixteenth sighting. Clearing both counts makes the candidates compete
      // afresh.
      r.record_length = r.a_length;
      r.a_count = 0;
      r.b_count = 0;
    }
    // 3.
    if (r.b_count > 15 && r.record_length != r.b_length) {
      r.record_length = r.b_length;
      r.a_count = 0;
      r.b_count = 0;
    }
    // 4. Pair distance bucket.
    const uint32_t d = (uint32_t)pos - (uint32_t)r.pair_position[w];
    // Each branch shifts d into the table's range and adds 16 per bit removed, so the scale runs
    // on: 65535 gives 255, and 65536 gives ilog(256) + 128 = 256.
    uint32_t mb;
    if (d > 0xFFFFFFu) mb = (uint32_t)ref::ilog((int)(d >> 16)) + 256;
    else if (d > 0xFFFFu) mb = (uint32_t)ref::ilog((int)((d >> 8) & 0xFFFF)) + 128;
    else mb = (uint32_t)ref::ilog((int)d);

    // 5. Contexts.
    const int R = r.record_length;
    // Column within the record. R must not be 0; the lengths adopted above come from gaps greater
    // than 1.
    const uint32_t k = (uint32_t)(pos % R);
    const uint32_t uc = (uint32_t)c, uR = (uint32_t)R;
    const uint32_t bR = ref::back(R), b2R = ref::back(2 * R);
    const uint32_t b1 = ref::back(1), b2 = ref::back(2);

    // The gap is kept coarsely here, in steps of 4 with 63 for 256 and up, while r3 gets it
    // exactly up to 255.
    r.r1->set(uc << 8 | (rr <= 255 ? (uint32_t)(rr / 4) : 63u));
    r.r1->set(w << 9 | (mb >> 2));
    r.r1->set(b2R << 18 | bR << 10 | uR);

    r.r2->set(w);
    r.r2->set(b2 << 14);
    r.r2->set(uc);

    r.r3->set(uc << 8 | (uint32_t)std::min(rr, 255));
    r.r3->set(b1 << 17 | b2 << 9 | (mb >> 2));
    r.r3->set(b1 << 8 | bR);

    r.r4->set(uR | bR << 10 | k << 18);
    r.r4->set(uR | b1 << 10 | k << 18);
    r.r4->set(k | uR << 12);

    // 6. Enter the byte.
    lp[3] = lp[2];
    // Moves the oldest entries first, so that none is overwritten before it has been copied.
    lp[2] = lp[1];
    lp[1] = lp[0];
    lp[0] = pos;
    r.pair_position[w] = pos;
  }

  r.r1->mix(m);
  r.r2->mix(m);
  r.r3->mix(m);
  r.r4->mix(m);
}

void ref_record_model(ref::Mixer& m) {
  // A single instance holds the learned state across calls.
  static RecordModel model;
  record_predict(model, m);
}
