// SPDX-License-Identifier: LGPL-3.0-or-later
// Self-checks of the reference archive-writing side: header, segment cutting, x86 transform both ways, fallback.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ref_store.h"

// Exercises the archive-writing functions on small handmade inputs and counts the expectations
// that do not hold. Fixtures are written into one scratch directory, compressed at level 0 so that
// the segment stream is readable as plain bytes, then compared with expected bytes or walked
// header by header, and in many cases decoded back to the input. The x86 transform is also run
// alone, on temporary streams. ref_store_self_test must create the scratch directory before any
// group that writes fixtures, and it removes the directory at the end.
int ref_store_self_test();

namespace {

// Shared by all groups and never reset, so a second run in the same process would add to the first
// count.
int failures = 0;
std::string scratch;  // a private temporary directory

using Bytes = std::vector<uint8_t>;

// Records a failure and carries on, so one run can report several. A condition that later code
// depends on therefore has to be tested again by that code.
void check(bool ok, const std::string& what) {
  if (!ok) {
    printf("store self-test FAILED: %s\n", what.c_str());
    failures++;
  }
}

// Stops at the end of b, so a caller may ask for more than there is: the header check asks for 64
// bytes of what should be 39.
std::string hex(const Bytes& b, size_t from, size_t count) {
  std::string s;
  char part[4];
  for (size_t i = from; i < from + count && i < b.size(); i++) {
    snprintf(part, sizeof part, "%02x ", b[i]);
    s += part;
  }
  return s;
}

// Opening with "wb" truncates, so a name can be used again, as the two JPEG cases do. A directory
// within the name must already exist.
std::string write_fixture(const std::string& name, const Bytes& data) {
  std::string path = scratch + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
  fclose(f);
  return path;
}

FILE* stream_of(const Bytes& data) {
  FILE* f = tmpfile();
  if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
  // The stream was just written; C requires a reposition before reading from it, and the reader
  // has to start at byte 0.
  rewind(f);
  return f;
}

Bytes read_all(FILE* f) {
  Bytes b;
  rewind(f);
  // An int keeps EOF apart from a data byte FF; with a byte type the loop could not tell them
  // apart.
  int c;
  while ((c = getc(f)) != EOF) b.push_back((uint8_t)c);
  return b;
}

// Reads a big-endian number, so 00 00 10 00 is 4096. The casts come before the shifts because a
// byte of 80 or more shifted by 24 would not fit an int. The caller must ensure that four bytes
// exist at the position.
uint32_t be32(const Bytes& b, size_t at) {
  return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
}

// Level-0 segment streams of the files, through one coder and one decoder as in a run.
Bytes store_files(const std::vector<std::pair<std::string, long long>>& files) {
  Bytes body;
  ref::StoreCoder coder;
  coder.store_level = 0;
  coder.stored = &body;
  ref::SegmentDecoder decoder;
  for (auto& f : files) ref::compress_file(f.first.c_str(), f.second, coder, decoder);
  return body;
}

// Decodes a segment stream with the run's decoder; stops at n bytes.
Bytes decode_stream(const Bytes& stream, size_t n) {
  ref::StoreCoder coder;
  // The decoder pulls its input through decode_byte, which reads verify_source, so assigning the
  // stream here is enough to feed it without any encoder.
  coder.verify_source = stream_of(stream);
  ref::SegmentDecoder decoder;
  Bytes out;
  for (size_t i = 0; i < n; i++) out.push_back((uint8_t)decoder.next_byte(coder));
  fclose(coder.verify_source);
  return out;
}

struct Segment {
  int kind;
  uint32_t length;
  uint32_t begin;  // x86 only
  size_t offset;   // of the 5-byte header in the stream
};

// Walks the segment headers of a level-0 stream.
std::vector<Segment> segments_of(const Bytes& stream) {
  std::vector<Segment> list;
  size_t at = 0;
  // Fewer than five remaining bytes cannot hold a header and end the walk. Such a remainder, or a
  // length running past the end, leaves the position different from the stream size and is
  // reported after the loop.
  while (at + 5 <= stream.size()) {
    Segment s{stream[at], be32(stream, at + 1), 0, at};
    size_t body = at + 5;
    if (s.kind == ref::kX86) {
      if (be32(stream, body) != s.length) check(false, "x86 body repeats the segment length");
      s.begin = be32(stream, body + 4);
      // The segment length counts only the transformed bytes, not these eight, so an x86 segment
      // of length 75 takes 5 + 8 + 75 = 88 bytes of the stream.
      body += 8;
    }
    list.push_back(s);
    at = body + s.length;
  }
  if (at != stream.size()) check(false, "segment stream ends on a segment boundary");
  return list;
}

Bytes filler(size_t n) {
  const char* line = "the quick brown fox jumps over the lazy dog\n";
  Bytes b;
  for (size_t i = 0; i < n; i++) b.push_back((uint8_t)line[i % strlen(line)]);
  return b;
}

void header_of_two_file_example() {
  mkdir((scratch + "/docs").c_str(), 0777);
  std::string a = write_fixture("a.txt", Bytes(1234, 'a'));
  std::string b = write_fixture("docs/b.bin", Bytes(56, 'b'));
  std::string list_text, name_list;
  // Skips the scratch directory and its slash, so the entry shows docs/b.bin while the name list
  // keeps the full path.
  const int offset = (int)scratch.size() + 1;
  check(ref::add_file_entry(list_text, name_list, a.c_str(), offset) == 1, "a.txt is added");
  check(ref::add_file_entry(list_text, name_list, b.c_str(), offset) == 1, "docs/b.bin is added");
  check(ref::add_file_entry(list_text, name_list, (scratch + "/missing").c_str(), offset) == 0,
        "a missing file adds no entry");
  std::string header = ref::archive_header(5, list_text);
  // The 39 bytes are 11 for the "vorlix -5" line, 12 for the a.txt entry, 15 for the docs/b.bin
  // entry and the closing 1A. Each line's count includes its CR LF.
  const unsigned char want[39] = {0x76, 0x6f, 0x72, 0x6c, 0x69, 0x78, 0x20, 0x2d, 0x35, 0x0d, 0x0a, 0x31, 0x32,
                                  0x33, 0x34, 0x09, 0x61, 0x2e, 0x74, 0x78, 0x74, 0x0d, 0x0a, 0x35, 0x36, 0x09,
                                  0x64, 0x6f, 0x63, 0x73, 0x2f, 0x62, 0x2e, 0x62, 0x69, 0x6e, 0x0d, 0x0a, 0x1a};
  check(header.size() == 39 && memcmp(header.data(), want, 39) == 0,
        "two-file header is the 39 bytes of the example, got " + hex(Bytes(header.begin(), header.end()), 0, 64));
  check(name_list == a + "\n" + b + "\n", "name list holds the full paths, one per line");

  std::string empty_list, empty_names;
  std::string zero = write_fixture("zero", Bytes());
  ref::add_file_entry(empty_list, empty_names, zero.c_str(), offset);
  check(empty_list == "0\tzero\r\n", "an empty file gets the entry line 0 TAB name CR LF");
  check(store_files({{zero, 0}}).empty(), "an empty file adds nothing to the segment stream");
}

void plain_text_at_level_zero() {
  Bytes text = filler(100);
  std::string path = write_fixture("text100", text);
  // Kind 0 is Plain, followed by the length 100 as four big-endian bytes.
  Bytes want = {0, 0, 0, 0, 0x64};
  want.insert(want.end(), text.begin(), text.end());
  Bytes got = store_files({{path, 100}});
  check(got == want, "100-byte text is stored as 00 00 00 00 64 and its bytes, got " + hex(got, 0, 8));
}

// Encodes one x86 segment of the bytes with the begin value; returns the written stream.
Bytes exe_encoded(const Bytes& segment, int32_t begin) {
  FILE* in = stream_of(segment);
  FILE* out = tmpfile();
  ref::encode_exe(in, out, (int)segment.size(), begin);
  Bytes b = read_all(out);
  fclose(in);
  fclose(out);
  return b;
}

Bytes exe_decoded(const Bytes& encoded, size_t n) {
  ref::StoreCoder coder;
  coder.verify_source = stream_of(encoded);
  ref::ExeDecoder decoder;
  Bytes out;
  for (size_t i = 0; i < n; i++) out.push_back((uint8_t)decoder.next_byte(coder));
  // Both sides use the same stream position, so anything the decoder left unread would show up
  // here.
  check(getc(coder.verify_source) == EOF, "the x86 decoder takes exactly the segment's bytes");
  fclose(coder.verify_source);
  return out;
}

void x86_operands_of_worked_examples() {
  // The expected operand is the displacement plus begin, the opcode's position and 5. In the first
  // case 0x10 + 0x1000 + 16 + 5 = 0x1025, stored low byte first as 25 10 00 00. In the third the
  // sum is 0x01001014; its bit 24 is set, so the top byte becomes FF.
  struct Case {
    uint8_t in[5], out[5];
  } cases[] = {
      {{0xE8, 0x10, 0x00, 0x00, 0x00}, {0xE8, 0x25, 0x10, 0x00, 0x00}},  // forward call
      {{0xE8, 0xF0, 0xFF, 0xFF, 0xFF}, {0xE8, 0x05, 0x10, 0x00, 0x00}},  // backward call of -16
      {{0xE8, 0xFF, 0xFF, 0xFF, 0x00}, {0xE8, 0x14, 0x10, 0x00, 0xFF}},  // displacement 0x00FFFFFF
      {{0xE9, 0x10, 0x00, 0x00, 0x00}, {0xE9, 0x25, 0x10, 0x00, 0x00}},  // jump like call
      {{0xE8, 0x10, 0x00, 0x00, 0x01}, {0xE8, 0x10, 0x00, 0x00, 0x01}},  // top byte 01: untouched
      {{0xEA, 0x10, 0x00, 0x00, 0x00}, {0xEA, 0x10, 0x00, 0x00, 0x00}},  // not a call opcode
  };
  for (auto& c : cases) {
    Bytes segment(32, 0x90);
    memcpy(&segment[16], c.in, 5);
    Bytes got = exe_encoded(segment, 0x1000);
    // The eight body header bytes are the length 32 and the begin value 0x1000, both big-endian.
    Bytes want = {0, 0, 0, 32, 0, 0, 0x10, 0};
    Bytes body = segment;
    memcpy(&body[16], c.out, 5);
    want.insert(want.end(), body.begin(), body.end());
    std::string label = hex(Bytes(c.in, c.in + 5), 0, 5);
    // The operand is shown from 24 in the encoded bytes because the 8-byte header precedes
    // position 16 of the segment.
    check(got == want, "x86 operand " + label + "at 16 with begin 0x1000 becomes " + hex(body, 16, 5) + "got " +
                           hex(got, 24, 5));
    check(exe_decoded(got, 32) == segment, "x86 decoder restores " + label);
  }
}

void x86_chunk_boundary_and_short_segments() {
  // Opcode positions around the 65536-byte chunk boundary: the operand must lie inside one chunk.
  struct Case {
    int opcode;
    bool transformed;
  } cases[] = {{65531, true}, {65532, false}, {65534, false}, {65535, false}, {65536, true}};
  for (auto& c : cases) {
    Bytes segment(65536 + 64, 0x90);
    const uint8_t call[5] = {0xE8, 0x34, 0x12, 0x00, 0x00};
    memcpy(&segment[c.opcode], call, 5);
    Bytes got = exe_encoded(segment, 0x2000);
    Bytes want_body = segment;
    if (c.transformed) {
      // For the opcode at 65531 this is 0x1234 + 0x2000 + 0xFFFB + 5 = 0x13234, giving operand
      // bytes 34 32 01 00.
      uint32_t a = 0x1234u + 0x2000u + (uint32_t)c.opcode + 5u;
      want_body[c.opcode + 1] = (uint8_t)a;
      want_body[c.opcode + 2] = (uint8_t)(a >> 8);
      want_body[c.opcode + 3] = (uint8_t)(a >> 16);
      // Only bit 24 of the sum survives, spread over the whole top byte, so a transformed operand
      // again ends in 00 or FF.
      want_body[c.opcode + 4] = ((a >> 24) & 1) ? 0xFF : 0x00;
    }
    Bytes got_body(got.begin() + 8, got.end());
    check(got_body == want_body, "call with opcode at " + std::to_string(c.opcode) +
                                     (c.transformed ? " is transformed" : " crosses a chunk and is untouched"));
    check(exe_decoded(got, segment.size()) == segment,
          "x86 decoder restores the call at " + std::to_string(c.opcode));
  }

  // No position i >= 4 exists in a segment under 5 bytes; overlapping patterns go in descending order.
  const Bytes shapes[] = {
      {0xE8, 0x00, 0x00, 0x00},
      {0xE8, 0x00, 0x00, 0x00, 0x00},
      {0xE8, 0xE8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0xE8, 0xE9, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xE8, 0x00},
  };
  for (const Bytes& s : shapes) {
    // The large begin value makes even a zero displacement change: in the five-byte shape the sum
    // is 0x7FFFFFF5, so E8 00 00 00 00 becomes E8 F5 FF FF FF.
    Bytes got = exe_encoded(s, 0x7FFFFFF0);
    if (s.size() < 5) check(Bytes(got.begin() + 8, got.end()) == s, "segment under 5 bytes is unchanged");
    else check(Bytes(got.begin() + 8, got.end()) != s, "segment " + hex(s, 0, s.size()) + "is transformed");
    check(exe_decoded(got, s.size()) == s, "x86 decoder restores " + hex(s, 0, s.size()));
  }
  // Two segments back to back, then a 0-length x86 body header that the decoder must skip.
  Bytes a(40, 0x90), b(12, 0x90);
  a[20] = 0xE8;
  b[2] = 0xE9;
  Bytes both = exe_encoded(a, 0);
  Bytes skip = {0, 0, 0, 0, 0, 0, 0, 0};
  both.insert(both.end(), skip.begin(), skip.end());
  Bytes second = exe_encoded(b, 300);
  both.insert(both.end(), second.begin(), second.end());
  Bytes ab = a;
  ab.insert(ab.end(), b.begin(), b.end());
  // The stream holds 48 + 8 + 20 = 76 bytes and must yield 52. The empty header in the middle
  // produces no output, so the decoder has to read on to the next header within a single call.
  check(exe_decoded(both, ab.size()) == ab, "x86 decoder starts a new segment only after draining the last");
}

// Many calls from different places to one routine.
Bytes code_like(size_t n, size_t first_call, int calls, uint32_t routine) {
  Bytes b(n, 0x90);
  for (int k = 0; k < calls; k++) {
    size_t p = first_call + 10 * (size_t)k;
    uint32_t disp = routine - (uint32_t)(p + 5);
    b[p] = 0xE8;
    for (int j = 0; j < 4; j++) b[p + 1 + j] = (uint8_t)(disp >> (8 * j));
  }
  return b;
}

void detection_cuts() {
  // x86: the fifth call completes four hits; the segment starts 5 before the first call's last operand
  // byte and ends at the last hit's last operand byte once 4096 more bytes pass without a hit.
  {
    Bytes data = filler(300);
    Bytes code = code_like(8000, 100, 8, 3000);
    data.insert(data.end(), code.begin(), code.end());
    std::string path = write_fixture("code", data);
    Bytes stream = store_files({{path, (long long)data.size()}});
    std::vector<Segment> s = segments_of(stream);
    // The calls stand at 400 to 470 in the file, so the segment starts at 399, one byte before the
    // first opcode, and is 75 bytes long. Byte 474, the last operand byte of the last call,
    // already belongs to the Plain tail.
    const uint32_t x86_start = 300 + 100 + 4 - 5, x86_end = 300 + 170 + 4;
    check(s.size() == 3 && s[0].kind == ref::kPlain && s[0].length == x86_start && s[1].kind == ref::kX86 &&
              s[1].length == x86_end - x86_start && s[1].begin == x86_start && s[2].kind == ref::kPlain &&
              s[2].length == data.size() - x86_end,
          "calls to one routine are cut into Plain, X86, Plain at the hit positions");
    check(decode_stream(stream, data.size()) == data, "segment decoder restores the x86 block");
  }
  // JPEG: start-of-image with an application marker, baseline frame, scan; FF 00 and FF D3 inside
  // the scan do not end it, FF D9 does and belongs to it.
  {
    // The marker lengths must chain: the application marker's 16 bytes lead to the frame at 20,
    // the frame's 17 to the scan header at 39, and its 12 to the scan data at 53. Changing a field
    // without its length breaks the chain.
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
                  0x00, 0x01, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x08, 0x03, 0x01,
                  0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00,
                  0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56, 0xFF,
                  0xD9};
    struct Case {
      size_t before;
      const char* what;
    } cases[] = {{0, "JPEG at the block start"}, {77, "JPEG inside text"}};
    for (auto& c : cases) {
      Bytes data = filler(c.before);
      data.insert(data.end(), jpeg.begin(), jpeg.end());
      Bytes tail = filler(50);
      data.insert(data.end(), tail.begin(), tail.end());
      std::string path = write_fixture("jpeg", data);
      Bytes stream = store_files({{path, (long long)data.size()}});
      std::vector<Segment> s = segments_of(stream);
      // An image at the block start has no Plain segment before it, not even an empty one, so the
      // image's index is 0 there and 1 otherwise.
      size_t at = 0;
      if (c.before > 0) {
        check(!s.empty() && s[0].kind == ref::kPlain && s[0].length == c.before,
              std::string(c.what) + ": the bytes before the image form a Plain segment");
        at = 1;
      }
      check(s.size() == at + 2 && s[at].kind == ref::kJpeg && s[at].length == jpeg.size() &&
                s[at + 1].kind == ref::kPlain && s[at + 1].length == 50,
            std::string(c.what) + ": Jpeg segment runs through FF D9, the rest is Plain");
      check(decode_stream(stream, data.size()) == data, std::string(c.what) + ": decoder restores it");
    }
  }
}

void blocks_and_fallback() {
  // Over 4 MiB at level 0: two blocks, the second's x86 begin is its file offset.
  {
    // Exactly one level-0 block of text, so the code that follows starts the second block at
    // offset 0x400000.
    Bytes data = filler(0x400000);
    Bytes code = code_like(6000, 200, 6, 2500);
    data.insert(data.end(), code.begin(), code.end());
    std::string path = write_fixture("big", data);
    Bytes stream = store_files({{path, (long long)data.size()}});
    std::vector<Segment> s = segments_of(stream);
    // Both segments are Plain, yet they stay separate because each block is segmented on its own:
    // the first has 4194304 bytes, the second 199.
    check(s.size() >= 2 && s[0].kind == ref::kPlain && s[0].length == 0x400000 && s[1].kind == ref::kPlain &&
              s[1].length == 200 + 4 - 5,
          "a 4 MiB block is cut off first and the next block starts in kind Plain");
    check(s.size() >= 3 && s[2].kind == ref::kX86 && s[2].begin == 0x400000u + 200 + 4 - 5,
          "an x86 segment of the second block begins at its offset in the file");
    check(decode_stream(stream, data.size()) == data, "segment decoder restores the two blocks");
  }
  // A file shorter than its recorded size fails the check: one Plain segment of the recorded length,
  // missing bytes 0xFF; the next file of the run verifies again.
  {
    Bytes text = filler(100);
    std::string shrunk = write_fixture("shrunk", text);
    Bytes code = code_like(500, 20, 6, 400);
    std::string after = write_fixture("after", code);
    printf("(one \"Transform fails\" line expected next)\n");
    // 103 is recorded for a file of 100 bytes, so the comparison meets EOF at position 100 and the
    // block falls back. The three missing reads return -1, which level 0 stores as FF.
    Bytes stream = store_files({{shrunk, 103}, {after, (long long)code.size()}});
    Bytes want = {0, 0, 0, 0, 103};
    want.insert(want.end(), text.begin(), text.end());
    want.insert(want.end(), {0xFF, 0xFF, 0xFF});
    check(stream.size() > want.size() && Bytes(stream.begin(), stream.begin() + (long)want.size()) == want,
          "a shrunk file is stored as one Plain segment of its recorded size padded with FF");
    // The fallback segment takes 5 + 103 = 108 bytes; what follows belongs to the second file.
    Bytes rest(stream.begin() + (long)want.size(), stream.end());
    std::vector<Segment> s = segments_of(rest);
    check(s.size() >= 2 && s[1].kind == ref::kX86, "the file after a failed check keeps its x86 segment");
  }
}

}  // namespace

int ref_store_self_test() {
  // A writable array is needed because mkdtemp replaces the six X characters in place.
  char dir[] = "/tmp/vorlix_ref_store_XXXXXX";
  if (!mkdtemp(dir)) {
    printf("store self-test FAILED: no temporary directory\n");
    return 1;
  }
  scratch = dir;
  // compress_file throws a std::string when it cannot open a file. Catching it here skips the
  // remaining groups but still counts a failure and lets the cleanup run.
  try {
    header_of_two_file_example();
    plain_text_at_level_zero();
    x86_operands_of_worked_examples();
    x86_chunk_boundary_and_short_segments();
    detection_cuts();
    blocks_and_fallback();
  } catch (const std::string& message) {
    check(false, "thrown: " + message);
  }
  std::string cleanup = "rm -rf '" + scratch + "'";
  // A directory that could not be removed is only printed and does not change the result, which is
  // 0 when all checks held.
  if (system(cleanup.c_str()) != 0) printf("could not remove %s\n", scratch.c_str());
  return failures;
}
