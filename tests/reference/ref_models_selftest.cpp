// SPDX-License-Identifier: LGPL-3.0-or-later
// Self-checks of the higher reference models, driven through the reference coding state on small streams.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ref_core.h"
#include "ref_models_jpeg_fixture.h"
#include "ref_model_parts.h"


namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("models self-test FAILED: %s\n", what.c_str());
    failures++;
  }
}

using Bytes = std::vector<uint8_t>;

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A fresh coding state at level 1 with a 64 KiB history.
void fresh_core() {
  ref::startup();
  ref::level = 1;
  ref::hist_resize(1 << 16);
  ref::y = 0;
  ref::c0 = 1;
  ref::c4 = 0;
  ref::bpos = 0;
  ref::pos = 0;
}

// Codes the bytes most significant bit first; after each bit empties the mixer's
// input list and calls step(), as the orchestrator calls a model.
template <class Step>
void feed(const Bytes& bytes, ref::Mixer& mx, Step step) {
  for (uint8_t v : bytes) {
    for (int i = 7; i >= 0; i--) {
      ref::y = (v >> i) & 1;
      ref::state_update();
      // Training reads y, so it has to follow the assignment above. It also empties the input
      // list, which is why the input_count seen by step() or after feed() covers one bit only.
      mx.update();
      step();
    }
  }
}

// Collects what the models print on standard output.
struct StdoutCapture {
  // Descriptor 1 points at the temporary file from construction until finish(), which has to be
  // called exactly once. check() prints to the same stream, so the tests call it only after
  // finish() has run.
  std::FILE* tmp = nullptr;
  int saved = -1;
  StdoutCapture() {
    // Text still buffered belongs to the real output and would otherwise land in the temporary
    // file.
    std::fflush(stdout);
    tmp = std::tmpfile();
    saved = dup(1);
    dup2(fileno(tmp), 1);
  }
  std::string finish() {
    // Flushed before descriptor 1 is put back, or the tail of the captured text would go to the
    // real output.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::rewind(tmp);
    std::string out;
    int ch;
    while ((ch = std::fgetc(tmp)) != EOF) out.push_back((char)ch);
    std::fclose(tmp);
    return out;
  }
};

void put_le16(Bytes& b, size_t at, int v) {
  b[at] = (uint8_t)(v & 255);
  b[at + 1] = (uint8_t)((v >> 8) & 255);
}
void put_le32(Bytes& b, size_t at, int v) {
  put_le16(b, at, v & 0xFFFF);
  // The cast makes the shift well defined for negative values: a height of -480 is 0xFFFFFE20 and
  // is stored as 20 FE FF FF.
  put_le16(b, at + 2, (int)(((uint32_t)v >> 16) & 0xFFFF));
}

// ---------------------------------------------------------------- word model

void word_hashes_fold_case_and_shift_once_per_word_end() {
  // A letter c turns the hash h into h * 8416 + c after folding upper case. A word end moves the
  // finished hash to place 1 times 11, and place 1 to place 2 times 13, hence 13 * 11 * ab for the
  // earlier word. The input with two spaces shows that an empty word does not shift the places
  // again.
  const uint32_t ab = 97u * 8416u + 98u, cd = 99u * 8416u + 100u;
  const char* inputs[] = {"ab cd\n", "AB cD\n", "ab  cd\n"};
  for (const char* in : inputs) {
    fresh_core();
    WordModel w;
    ref::Mixer mx(800, 1, 1, 0);
    feed(text(in), mx, [&] { word_predict(w, mx); });
    const std::string name = std::string("word hashes after \"") + in + "\"";
    check(w.word_hash[0] == 0, name + ": word_hash[0]");
    check(w.word_hash[1] == 11u * cd, name + ": word_hash[1]");
    check(w.word_hash[2] == 13u * 11u * ab, name + ": word_hash[2]");
    check(w.word_hash[3] == 0 && w.word_hash[4] == 0, name + ": word_hash[3], [4]");
    const int newline_at = (int)std::strlen(in) - 1;
    // The only newline pushes the initial last_newline, -2, into prev_newline. For "ab cd\n" its
    // own position is 5.
    check(w.last_newline == newline_at && w.prev_newline == -2, name + ": newline positions");
  }

  // which bytes continue a word
  struct Case {
    const char* in;
    uint32_t h0, h1;
  } cases[] = {
      {"a\xE9", 97u * 8416u + 0xE9u, 0},  // Latin-1 letter continues the word
      {"a\x80", 97u * 8416u + 0x80u, 0},  // so does every byte from 0x80 on
      {"a\x7F", 0, 11u * 97u},            // 0x7F ends it
      {"a1", 0, 11u * 97u},               // a digit ends it
  };
  for (const Case& c : cases) {
    fresh_core();
    WordModel w;
    ref::Mixer mx(800, 1, 1, 0);
    feed(text(c.in), mx, [&] { word_predict(w, mx); });
    check(w.word_hash[0] == c.h0 && w.word_hash[1] == c.h1, "word boundary case");
  }
}

// ---------------------------------------------------------------- gapped model

void char_class_tests_the_low_bit_first() {
  // Even values give 0 whatever they are, so 'b', the comma and 0x7E share a class with the space.
  // Among odd values, letters give 1, punctuation 2, and 0x09, 0x0B and 0x0D give 3. Digits, 0x01,
  // 0x7F and the high bytes fall through to 4.
  struct Case {
    int c, cls;
  } cases[] = {{'a', 1}, {'A', 1}, {'b', 0}, {' ', 0},  {',', 0},  {0x00, 0}, {'1', 4},  {'9', 4},
               {'!', 2}, {'}', 2}, {'_', 2}, {0x7E, 0}, {0x09, 3}, {0x0B, 3}, {0x0D, 3}, {0x7F, 4},
               {0xE9, 4}, {0x01, 4}, {0xFF, 4}};
  for (const Case& c : cases) check(char_class(c.c) == c.cls, "char_class(" + std::to_string(c.c) + ")");

  fresh_core();
  GapModel g;
  ref::Mixer mx(800, 1, 1, 0);
  feed(text("a ,1"), mx, [&] { gap_predict(g, mx, 0, 0); });
  // Each byte takes three bits, the newest lowest. Classes 1, 0, 0, 4 make 512 + 4 = 516, and the
  // mask keeps just these four.
  check((g.class_history & 0xFFF) == ((1u << 9) | (0u << 6) | (0u << 3) | 4u), "class history after \"a ,1\"");
  check(mx.input_count == 306, "gapped model adds 306 inputs per bit");
}

// ---------------------------------------------------------------- record model

void record_length_needs_sixteen_confirmations() {
  fresh_core();
  RecordModel r;
  ref::Mixer mx(800, 1, 1, 0);
  // Only offset 0 of a record is non-zero, so 0x7E recurs at a distance of exactly 40.
  Bytes rec(40, 0);
  rec[0] = 0x7E;
  Bytes stream;
  for (int i = 0; i < 19; i++) append(stream, rec);
  feed(stream, mx, [&] { record_predict(r, mx); });
  // record starts 5..19 confirmed 40; the 4th could not (its fourth-last position was 0)
  check(r.a_length == 40 && r.a_count == 15, "record period 40 confirmed 15 times after 19 records");
  check(r.record_length == 2, "record length unchanged before the 16th confirmation");
  // This is the 20th 0x7E. The first four do not count, which makes it confirmation 16, the one
  // that changes the record length.
  feed(Bytes{0x7E}, mx, [&] { record_predict(r, mx); });
  check(r.record_length == 40, "record length 40 after the 16th confirmation");
  check(r.a_count == 0 && r.b_count == 0, "both candidate counts cleared on a change");
  check(mx.input_count == 72, "record model adds 72 inputs per bit");
}

void record_short_period_needs_seven_occurrences() {
  fresh_core();
  RecordModel r;
  ref::Mixer mx(800, 1, 1, 0);
  // Occurrence k of 0x55 lies at offset 4 * (k - 1), so a match at distance 4 is present early and
  // only the farther distances hold the model back.
  const Bytes unit = {0x55, 0, 0, 0};
  for (int k = 1; k <= 6; k++) feed(unit, mx, [&] { record_predict(r, mx); });
  // the 6th occurrence ended 21 bytes ago; the 7th is the first with occurrences 20 and 24 back
  check(r.b_count == 0 && r.a_count == 0, "period 4 not seen before its 7th occurrence");
  // The 7th occurrence is at offset 24, so 20 and 24 bytes back are offsets 4 and 0.
  feed(Bytes{0x55}, mx, [&] { record_predict(r, mx); });
  // b_length is 4 from the start; it is b_count going from 0 to 1 that proves the match.
  check(r.b_length == 4 && r.b_count == 1, "period 4 seen at its 7th occurrence (counts for candidate B)");
}

// ---------------------------------------------------------------- x86 model

void x86_context_lines_up_opcode_prefixes_and_modrm() {
  fresh_core();
  ref::Mixer mx(800, 1, 1, 0);
  // The empty step leaves the model out, since x86_context works on the byte history that feed
  // builds and needs no map.
  feed(Bytes{0x66, 0x0F, 0xB6, 0xC0}, mx, [] {});
  // At i = 1 the opcode is 0xB6, one byte back, with the prefixes before it and the ModRM byte
  // after it. The parts are 9, 0xB60 and 0xC0000, together 0xC0B69.
  check(x86_context(1, 0) == (9u | 0xB6u << 4 | 0xC0000u), "x86 context of 66 0F B6 C0 at i = 1");
  // At i = 0 the newest byte, 0xC0, is taken as the opcode and nothing follows it yet, so the
  // value is 0xC04.
  check(x86_context(0, 0) == (4u | 0xC0u << 4), "x86 context at i = 0 has no ModRM part");
  check(x86_context(1, 0xC0) == (9u | 0xB6u << 4 | 0xC0000u | 0xC0u << 20), "x86 extra byte in the top bits");
  // 0x90 is now the opcode at i = 0, and the two 0x67 bytes before it fill all four flag bits.
  feed(Bytes{0x67, 0x67, 0x90}, mx, [] {});
  check((x86_context(0, 0) & 15) == 15, "prefix flags 0x67 0x67 give 15");
}

// ---------------------------------------------------------------- successor model

void successors_are_recorded_before_lookup() {
  fresh_core();
  SuccessorModel s;
  ref::Mixer mx(800, 1, 1, 0);
  feed(text("abac"), mx, [&] { successor_predict(s, mx); });
  // The newest follower sits in the low byte: 'b' came first and 'c' pushed it up, giving 0x6263.
  // That 'c' is the last byte of the stream, so it must have been entered in the same step that
  // completed it.
  check(s.followers1['a'] == ('b' << 8 | 'c'), "followers1['a'] after \"abac\"");
  // Index 0 is filled because the history starts as zeros, which makes the first 'a' a successor
  // of byte 0.
  check(s.followers1['b'] == 'a' && s.followers1[0] == 'a', "followers1['b'] and [0] after \"abac\"");
  // In a pair index the older byte is the high one.
  check(s.followers2['a' << 8 | 'b'] == 'a', "followers2 of the pair \"ab\"");
  check(s.followers2['b' << 8 | 'a'] == 'c', "followers2 of the pair \"ba\"");
  check(mx.input_count == 36, "successor model adds 36 inputs per bit");
}

// ---------------------------------------------------------------- bilevel model

void bilevel_registers_hold_the_bits_one_two_three_rows_up() {
  fresh_core();
  BilevelModel b;
  ref::Mixer mx(800, 1, 1, 0);
  // 700 bytes are 5600 bits, enough to pass the farthest distance tested, 5176.
  Bytes stream(700, 0);
  stream[0] = 0x80;  // bit 0 of the stream is the only 1
  int coded = 0;
  bool ok1719 = false, ok1720 = false, ok1721 = false, ok3448 = false, ok5176 = false, ok_r0 = false;
  feed(stream, mx, [&] {
    bilevel_predict(b, mx);
    // After this line coded is also the index of the bit to be predicted next. At 1720 bit 0 is
    // exactly 1720 back and enters r1 as 1; one bit later it has been shifted to 2. The distances
    // 3448 and 5176 are 1728 and 2 * 1728 farther, which keeps the three registers on the same
    // column.
    coded++;
    if (coded == 1) ok_r0 = b.r0 == 1;
    if (coded == 1719) ok1719 = b.r1 == 0;
    if (coded == 1720) ok1720 = b.r1 == 1;
    if (coded == 1721) ok1721 = b.r1 == 2;
    if (coded == 3448) ok3448 = b.r2 == 1;
    if (coded == 5176) ok5176 = b.r3 == 1;
  });
  check(ok_r0, "bilevel R0 takes the coded bit");
  check(ok1719 && ok1720 && ok1721, "bilevel R1 takes the bit 1720 bits back");
  check(ok3448, "bilevel R2 takes the bit 3448 bits back");
  check(ok5176, "bilevel R3 takes the bit 5176 bits back");
  check(mx.input_count == 3, "bilevel model adds 3 inputs per bit");

  fresh_core();
  BilevelModel ones;
  // With every bit set and the stream longer than 5176 bits, the registers of all four rows are
  // filled with ones, so an index shows the full width of its context.
  feed(Bytes(700, 0xFF), mx, [&] { bilevel_predict(ones, mx); });
  check(ones.index[1] == 0x1FF, "bilevel index 1 on a stream of 0xFF");
  check(ones.index[0] == 0xFF, "bilevel index 0 on a stream of 0xFF");
}

// ---------------------------------------------------------------- image model

Bytes bitmap_header(int width, int height, int data_offset, int info_size, int compression) {
  // A 14-byte file header and a 40-byte info header, 54 bytes in all. Fields not set below stay 0.
  // Those passed as arguments let a test case spoil one of them at a time.
  Bytes h(54, 0);
  h[0] = 'B';
  h[1] = 'M';
  put_le32(h, 2, 54 + 3 * width * height);
  put_le32(h, 10, data_offset);
  put_le32(h, 14, info_size);
  put_le32(h, 18, width);
  put_le32(h, 22, height);
  put_le16(h, 26, 1);
  // 24 bits per pixel, hence the 3 bytes per pixel in the size field and in the expected rows.
  put_le16(h, 28, 24);
  put_le32(h, 30, compression);
  return h;
}

void image_model_first_byte_and_silence() {
  fresh_core();
  ImageModel im;
  ref::Mixer mx(800, 1, 1, 0);
  bool first_ok = true, rest_ok = true;
  feed(text("xyz"), mx, [&] {
    const int r = image_predict(im, mx);
    // pos stays 0 for the first seven steps and becomes 1 with the eighth bit. image_end also
    // starts at 0, so position 0 counts as inside an image, while the row length is still 0. The
    // six inputs match the six direct maps.
    if (ref::pos == 0) first_ok = first_ok && r == 0 && mx.input_count == 6;
    else rest_ok = rest_ok && r == 0 && mx.input_count == 0;
  });
  check(first_ok, "image model predicts the first byte of the stream with its direct maps only");
  check(rest_ok, "image model is silent after the first byte without a header");
}

void bitmap_header_sets_row_length_and_note() {
  struct Case {
    const char* name;
    int width, height, offset, info, compression;
    const char* note;
    int row_at_header;   // result at the byte boundary right after the header
    int row_next_byte;   // result at the boundary one byte later
  } cases[] = {
      {"637x480", 637, 480, 54, 40, 0, "BMP 640x480 ", 1920, 1920},
      {"top-down", 637, -480, 54, 40, 0, "BMP 640x-480 ", 0, 0},
      {"palette", 637, 480, 1078, 40, 0, "", 0, 0},
      {"compressed", 637, 480, 54, 40, 1, "", 0, 0},
      {"other info size", 637, 480, 54, 108, 0, "", 0, 0},
      {"too wide", 65536, 480, 54, 40, 0, "", 196608, 0},
      {"too high", 8, 0x10000, 54, 40, 0, "", 24, 0},
  };
  for (const Case& c : cases) {
    fresh_core();
    ImageModel im;
    ref::Mixer mx(800, 1, 1, 0);
    // Ten bytes in front show that a header is recognised away from position 0; the 4x2 bitmap
    // further down covers position 0.
    Bytes stream = text("0123456789");
    append(stream, bitmap_header(c.width, c.height, c.offset, c.info, c.compression));
    const int header_end = (int)stream.size();
    stream.push_back(0x11);
    stream.push_back(0x22);
    int at_header = -1, next_byte = -1;
    StdoutCapture cap;
    feed(stream, mx, [&] {
      const int r = image_predict(im, mx);
      // The step after the last header bit is the only one with this pos and bpos 0, so each
      // result is caught once. The initial -1 would reveal a step that never came.
      if (ref::bpos == 0 && ref::pos == header_end) at_header = r;
      if (ref::bpos == 0 && ref::pos == header_end + 1) next_byte = r;
    });
    const std::string note = cap.finish();
    const std::string name = std::string("bitmap ") + c.name;
    check(note == c.note, name + ": note \"" + note + "\"");
    check(at_header == c.row_at_header, name + ": row length at the header, got " + std::to_string(at_header));
    check(next_byte == c.row_next_byte, name + ": row length one byte later, got " + std::to_string(next_byte));
  }

  // the image ends with the byte at image_end
  fresh_core();
  ImageModel im;
  ref::Mixer mx(800, 1, 1, 0);
  Bytes stream = bitmap_header(4, 2, 54, 40, 0);  // 12-byte rows, 24 pixel bytes
  const int start = (int)stream.size();
  // Six bytes more than the image needs, so that its end falls inside the stream. Rows of 12 bytes
  // times 2 put image_end at 54 + 24 = 78, and the byte at 78 is still modelled.
  append(stream, Bytes(30, 0x40));
  int last_modelled = -1;
  StdoutCapture cap;
  feed(stream, mx, [&] {
    if (image_predict(im, mx) > 0) last_modelled = ref::pos;
  });
  check(cap.finish() == "BMP 4x2 ", "bitmap 4x2 note");
  check(last_modelled == start + 24, "bitmap models up to and including the byte at image_end");
}

Bytes tiff_stream(const std::vector<std::vector<int>>& entries, const Bytes& signature, int ifd_offset) {
  Bytes s = text("filler....");
  append(s, signature);
  // The signature fills the first 4 bytes of the TIFF, so index 4 here is file offset 8, where the
  // directory starts with its entry count. The directory stays there whatever ifd_offset says, so
  // a wrong offset is the only thing wrong in its case.
  Bytes rest(200, 0);  // from the position right after the signature
  put_le32(rest, 0, ifd_offset);
  put_le16(rest, 4, (int)entries.size());
  for (size_t j = 0; j < entries.size(); j++) {
    // Entries take 12 bytes after the 2-byte count: tag, type, value count and value.
    const size_t e = 6 + 12 * j;
    put_le16(rest, e, entries[j][0]);
    put_le16(rest, e + 2, entries[j][1]);
    put_le32(rest, e + 4, entries[j][2]);
    put_le32(rest, e + 8, entries[j][3]);
  }
  append(s, rest);
  s.push_back(0x33);  // first byte modelled, 200 bytes after the signature
  s.push_back(0x44);
  return s;
}

void tiff_directory_sets_row_length_and_note() {
  const Bytes le = {0x49, 0x49, 0x2A, 0x00}, be = {0x4D, 0x4D, 0x00, 0x2A};
  // The tags are 256 width, 257 height, 259 compression, 277 samples per pixel and 273 strip
  // offsets; type 3 is a 16-bit and type 4 a 32-bit value. The last entry of a directory is not
  // used, so strip closes the lists that should work and keeps the other entries out of that
  // place.
  const std::vector<int> w = {256, 3, 1, 20}, h = {257, 3, 1, 10}, cmp = {259, 3, 1, 1}, spp = {277, 3, 1, 3},
                         spp1 = {277, 4, 1, 1}, h30 = {257, 4, 1, 30}, strip = {273, 4, 1, 300}, bad_count = {256, 3, 2, 20};
  struct Case {
    const char* name;
    std::vector<std::vector<int>> entries;
    Bytes signature;
    int ifd_offset;
    const char* note;
    int row;
  } cases[] = {
      {"rgb", {w, h, cmp, spp, strip}, le, 8, "TIFF 20x10x3 ", 60},
      {"grey", {w, h30, cmp, spp1, strip}, le, 8, "TIFF 20x30x1 ", 20},
      {"grey ending at the first pixel", {w, h, cmp, spp1, strip}, le, 8, "", 0},
      {"width in last entry", {h, cmp, spp, w}, le, 8, "", 0},
      {"count not 1", {bad_count, h, cmp, spp, strip}, le, 8, "", 0},
      {"big-endian", {w, h, cmp, spp, strip}, be, 8, "", 0},
      {"directory not at 8", {w, h, cmp, spp, strip}, le, 16, "", 0},
  };
  for (const Case& c : cases) {
    fresh_core();
    ImageModel im;
    ref::Mixer mx(800, 1, 1, 0);
    const Bytes stream = tiff_stream(c.entries, c.signature, c.ifd_offset);
    // The position of 0x33, the first of the two bytes that tiff_stream appends after the
    // directory area.
    const int first = (int)stream.size() - 2;
    int row = -1;
    StdoutCapture cap;
    feed(stream, mx, [&] {
      const int r = image_predict(im, mx);
      if (ref::bpos == 0 && ref::pos == first) row = r;
    });
    const std::string note = cap.finish();
    const std::string name = std::string("tiff ") + c.name;
    check(note == c.note, name + ": note \"" + note + "\"");
    check(row == c.row, name + ": row length " + std::to_string(row));
  }
}

// ---------------------------------------------------------------- JPEG model

// A baseline 16x8 grey JPEG of two MCUs whose scan holds, in the first MCU,
// DC size 3 (extra 010 = -5), ZRL, run 1 size 1 (extra 1) and EOB, and in the second DC 0 and EOB.
Bytes tiny_jpeg(bool with_tables, bool baseline) {
  Bytes j = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  // The frame header gives height 8, width 16 and one component without subsampling, so an MCU is
  // one 8x8 block. Marker 0xC2 turns it into a progressive frame.
  const Bytes sof = {0xFF, (uint8_t)(baseline ? 0xC0 : 0xC2), 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x10, 0x01, 0x01,
                     0x11, 0x00};
  append(j, sof);
  if (with_tables) {
    // Length 0x29 is 41: 2 for itself, 17 + 2 for the DC table and 17 + 3 for the AC table. Codes
    // are handed out in rising order, so DC 00 and 01 mean sizes 0 and 3, and AC 00, 01 and 100
    // mean EOB, ZRL and run 1 size 1.
    Bytes dht = {0xFF, 0xC4, 0x00, 0x29};
    Bytes dc(17, 0), ac(17, 0);
    dc[0] = 0x00;
    dc[2] = 2;  // two codes of length 2
    ac[0] = 0x10;
    ac[2] = 2;  // two of length 2
    ac[3] = 1;  // one of length 3
    append(dht, dc);
    append(dht, Bytes{0x00, 0x03});
    append(dht, ac);
    append(dht, Bytes{0x00, 0xF0, 0x11});
    append(j, dht);
  }
  append(j, Bytes{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
  // 01 010 | 01 | 100 1 | 00 || 00 | 00 | pad 1111111
  append(j, Bytes{0x53, 0x20, 0x7F, 0xFF, 0xD9, 0x00, 0x00});
  return j;
}

void jpeg_scan_is_decoded_bit_by_bit() {
  fresh_core();
  JpegModel jm;
  ref::Mixer mx(800, 1, 1, 0);
  const Bytes stream = tiny_jpeg(true, true);
  // The scan header takes 10 bytes and the data with its end marker and two zeros 7, so the 0xFF
  // of the scan marker is 17 from the end.
  const int sos = (int)stream.size() - 17;
  const int eoi = (int)stream.size() - 3;  // position of 0xD9
  bool before_ok = true, scan_ok = true, marker_ok = true, after_ok = true;
  StdoutCapture cap;
  feed(stream, mx, [&] {
    const int r = jpeg_predict(jm, mx);
    const int p = ref::pos;
    // At sos + 5 the bytes FF DA 00 08 01 have been coded, and the model is active from there on,
    // through the rest of the scan header too.
    if (p < sos + 5) before_ok = before_ok && r == 0 && mx.input_count == 0;
    else if (p <= eoi) scan_ok = scan_ok && r == 1 && mx.input_count == 1;
    else if (p == eoi + 1) marker_ok = marker_ok && r == 1 && mx.input_count == 0;
    else after_ok = after_ok && r == 0 && mx.input_count == 0;
  });
  check(cap.finish() == "JPEG 16x8 ", "JPEG note");
  check(before_ok, "JPEG model silent before the scan header");
  check(scan_ok, "JPEG model adds one input and returns 1 through the scan");
  check(marker_ok, "JPEG model returns 1 without input for the byte after the end marker");
  check(after_ok, "JPEG model returns 0 after the end marker");
  check(jm.jpeg_mode == 0, "JPEG mode ends after the end marker");

  Bytes expect(128, 0);
  expect[0] = 127;  // DC -5: (-5 + 1023) >> 3
  for (int z = 15; z >= 1; z--) expect[16 - z] = (uint8_t)(16 * z);  // ZRL: 240, 224, ..., 16
  // The last place of a run holds 16 * size + 12 plus a part from the extra bits. ZRL has size 0
  // and no extra bits, so its 16th zero gives 12.
  expect[16] = 12;
  expect[17] = 17;  // run 1 of size 1
  expect[18] = 30;  // 16 + 12 + extra bit 1 times 2
  expect[64] = 127; // DC difference 0 on prediction -5
  bool same = true;
  for (int i = 0; i < 128; i++) same = same && jm.coef_history[i] == expect[i];
  check(same, "JPEG summary bytes of two MCUs");
  // Two MCUs of 64 coefficients make 128; mcu_pos wraps after each MCU and mcu_column after the
  // second, which ends the row.
  check(jm.coef_pos == 128 && jm.mcu_pos == 0 && jm.mcu_column == 0, "JPEG position after two MCUs");
  check(jm.mcu_columns == 2 && jm.mcu_size == 64, "JPEG MCU geometry");
  check(jm.dc_pred[0] == -5 && jm.last_dc == -5, "JPEG DC prediction");
  // Seven padding bits and the eight bits of 0xFF are all ones and match no code, so they pile up
  // to 15.
  check(jm.huff_bits == 15, "JPEG padding and the 0xFF byte decoded, marker code not");
}

void jpeg_real_scan_with_restarts_decodes_every_coefficient() {
  fresh_core();
  JpegModel jm;
  ref::Mixer mx(800, 1, 1, 0);
  Bytes stream(kJpeg48x32, kJpeg48x32 + sizeof kJpeg48x32);
  const int eoi = (int)stream.size() - 1;
  // Two more bytes let the stream run on, so that last_active can show the mode ending at the
  // marker and not merely at the end of input.
  stream.push_back(0);
  stream.push_back(0);
  int last_active = -1;
  StdoutCapture cap;
  feed(stream, mx, [&] {
    jpeg_predict(jm, mx);
    if (jm.jpeg_mode != 0) last_active = ref::pos;
  });
  check(cap.finish() == "JPEG 48x32 ", "real JPEG note");
  check(last_active == eoi, "real JPEG followed up to its end marker");
  // Four luma and two chroma blocks of 64 make 384. Such an MCU covers 16x16 pixels, so 48x32
  // holds 3 columns and 2 rows, the six MCUs counted below.
  check(jm.mcu_size == 384 && jm.mcu_columns == 3, "real JPEG MCU layout of 2x2 luma and two chroma blocks");
  check(jm.coef_pos == 6 * 384, "real JPEG: every coefficient of the six MCUs decoded, got " +
                                    std::to_string(jm.coef_pos));
}

void jpeg_headers_that_are_not_followed() {
  // no Huffman tables: the scan start fails at the first data bit, without a note
  {
    fresh_core();
    JpegModel jm;
    ref::Mixer mx(800, 1, 1, 0);
    const Bytes stream = tiny_jpeg(false, true);
    const int data = (int)stream.size() - 7;
    bool ok = true;
    StdoutCapture cap;
    feed(stream, mx, [&] {
      const int r = jpeg_predict(jm, mx);
      // The mode is already 0 after the first data bit, yet the result stays 1 for the rest of
      // that byte; it is 0 from the next byte on.
      if (ref::pos == data && ref::bpos >= 1) ok = ok && r == 1 && mx.input_count == 0 && jm.jpeg_mode == 0;
      if (ref::pos > data) ok = ok && r == 0;
    });
    check(cap.finish().empty(), "JPEG without tables prints nothing");
    check(ok, "JPEG without tables ends at the first data bit");
  }
  // progressive frame: idle decoder, still predicted until the marker
  {
    fresh_core();
    JpegModel jm;
    ref::Mixer mx(800, 1, 1, 0);
    const Bytes stream = tiny_jpeg(true, false);
    const int data = (int)stream.size() - 7;
    const int eoi = (int)stream.size() - 3;
    bool ok = true;
    StdoutCapture cap;
    feed(stream, mx, [&] {
      const int r = jpeg_predict(jm, mx);
      // The step after the first data bit is the one exception, with result 1 but no input. Later
      // steps add their input while huff_bits stays 0, as no code is ever collected.
      if (ref::pos == data && ref::bpos == 1) ok = ok && r == 1 && mx.input_count == 0;
      else if (ref::pos >= data && ref::pos <= eoi) ok = ok && r == 1 && mx.input_count == 1 && jm.huff_bits == 0;
    });
    check(cap.finish().empty(), "progressive JPEG prints nothing");
    check(ok, "progressive JPEG predicted with an idle decoder");
  }
  // no application segment after the start of image
  {
    fresh_core();
    JpegModel jm;
    ref::Mixer mx(800, 1, 1, 0);
    Bytes stream = tiny_jpeg(true, true);
    // Replaces the application marker 0xE0 by 0xDB. The frame header further on is intact, but
    // sof_pos stays 0 because the start was not accepted.
    stream[3] = 0xDB;
    feed(stream, mx, [&] { jpeg_predict(jm, mx); });
    check(jm.data_start == 0 && jm.sof_pos == 0, "JPEG starting FF D8 FF DB is not recognised");
  }
  // application segment lengths 0 and 1
  for (int len = 0; len <= 1; len++) {
    fresh_core();
    JpegModel jm;
    ref::Mixer mx(800, 1, 1, 0);
    feed(Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, (uint8_t)len}, mx, [&] { jpeg_predict(jm, mx); });
    // The skip is length + 2 without a lower bound, so lengths 0 and 1 give 2 and 3.
    check(jm.skip_count == len + 2, "application segment length " + std::to_string(len));
  }
}

void jpeg_slot_table_moves_to_front_and_evicts() {
  JpegSlotTable t(64);
  auto order = [&] {  // checks of bucket 0, front to back
    std::vector<int> v;
    // A slot is 9 bytes: the 16-bit check, low byte first, then seven state bytes from offset 2.
    for (int i = 0; i < 8; i++) v.push_back(t.t[9 * i] | t.t[9 * i + 1] << 8);
    return v;
  };
  // hash k << 16 lands in bucket 0 with check k
  for (int k = 1; k <= 8; k++) {
    const long long r = t.lookup((uint32_t)k << 16);
    check(r == 2, "slot found at the front");
    // The first state byte ranks a slot when one must go. Values 11 to 18 make the ranks differ,
    // with the oldest slot the lowest.
    t.t[(size_t)r] = (uint8_t)(10 + k);
  }
  check(order() == std::vector<int>({8, 7, 6, 5, 4, 3, 2, 1}), "new slots claimed and moved to the front");
  t.lookup(5u << 16);
  check(order() == std::vector<int>({5, 8, 7, 6, 4, 3, 2, 1}), "slot at place 3 moved to the front, 4..7 stay");
  t.lookup(9u << 16);  // places 6 and 7 have states 12 and 11: 7 goes
  check(order() == std::vector<int>({9, 5, 8, 7, 6, 4, 3, 2}), "slot 7 evicted when its state is smaller");
  check(t.t[2] == 0, "new slot starts with empty states");
  // Place 6 holds check 3. Its state falls from 13 to 1, below the 12 of check 2 at place 7, so
  // this time the slot in front of the last one goes.
  t.t[9 * 6 + 2] = 1;  // now place 6 is the less experienced
  t.t[2] = 1;
  t.lookup(10u << 16);
  check(order() == std::vector<int>({10, 9, 5, 8, 7, 6, 4, 2}), "slot 6 evicted when its state is smaller");
  t.t[2] = 1;
  // Place 6, check 4, takes the state 12 of place 7, check 2, to make a tie.
  t.t[9 * 6 + 2] = t.t[9 * 7 + 2];
  t.lookup(11u << 16);
  check(order() == std::vector<int>({11, 10, 9, 5, 8, 7, 6, 4}), "slot 7 evicted on equal states");
}

void zigzag_table_follows_the_diagonals() {
  int natural[64], n = 0;
  // s is row plus column. Odd diagonals run downwards and even ones upwards: s = 1 yields 1 and
  // then 8. The range tests drop the places outside the 8x8 block, which leaves 64.
  for (int s = 0; s <= 14; s++) {
    if (s % 2 == 1) {
      for (int r = 0; r <= 7; r++)
        if (s - r >= 0 && s - r <= 7) natural[n++] = 8 * r + (s - r);
    } else {
      for (int r = 7; r >= 0; r--)
        if (s - r >= 0 && s - r <= 7) natural[n++] = 8 * r + (s - r);
    }
  }
  bool same = n == 64;
  for (int i = 0; i < 64 && same; i++) same = natural[i] == kZigzagNatural[i];
  check(same, "zigzag table");
  check(kZigzagNatural[1] == 1 && kZigzagNatural[2] == 8 && kZigzagNatural[63] == 63, "zigzag examples");
}

}  // namespace

int ref_models_self_test() {
  failures = 0;
  // Saved because fresh_core sets the level to 1 in each test.
  const int saved_level = ref::level;
  word_hashes_fold_case_and_shift_once_per_word_end();
  char_class_tests_the_low_bit_first();
  record_length_needs_sixteen_confirmations();
  record_short_period_needs_seven_occurrences();
  x86_context_lines_up_opcode_prefixes_and_modrm();
  successors_are_recorded_before_lookup();
  bilevel_registers_hold_the_bits_one_two_three_rows_up();
  image_model_first_byte_and_silence();
  bitmap_header_sets_row_length_and_note();
  tiff_directory_sets_row_length_and_note();
  jpeg_scan_is_decoded_bit_by_bit();
  jpeg_real_scan_with_restarts_decodes_every_coefficient();
  jpeg_headers_that_are_not_followed();
  jpeg_slot_table_moves_to_front_and_evicts();
  zigzag_table_follows_the_diagonals();
  // leave the coding state as start-up left it
  fresh_core();
  // Has to follow the last fresh_core, which would overwrite it with 1.
  ref::level = saved_level;
  ref::hist_resize(0);
  return failures;
}
