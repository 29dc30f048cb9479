// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference program: codes the segment stream of a level-0 archive at a given level, or writes a whole archive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "ref_core.h"
#include "ref_store.h"


// Command line program with three forms: one runs the self tests, one writes an archive from
// files, and the default one codes a stored stream again at another level. The default form keeps
// the input's header except for the level digit and passes the bytes after it through a single
// Encoder. It returns 0 on success, 1 on failure and 2 for bad arguments.
static bool read_file(const char* path, std::vector<uint8_t>& data) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  int c;
  while ((c = getc(f)) != EOF) data.push_back((uint8_t)c);
  fclose(f);
  return true;
}

static bool write_file(const char* path, const std::vector<uint8_t>& data) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose comes first so that the file is closed even after a short write; its result counts
  // because buffered bytes may be written only then.
  return fclose(f) == 0 && ok;
}

// --archive LEVEL OUT FILE...: the whole archive, header and segment streams, for the files.
static int archive_main(int argc, char** argv) {
  if (argc < 5 || strlen(argv[2]) != 1 || argv[2][0] < '0' || argv[2][0] > '8') {
    fprintf(stderr, "usage: vorlix_reference --archive LEVEL(0..8) OUT FILE...\n");
    return 2;
  }
  std::vector<std::string> paths(argv + 4, argv + argc);
  std::vector<uint8_t> archive;
  try {
    archive = ref::write_archive(argv[2][0] - '0', paths);
  } catch (const std::string& message) {
    // An empty message still ends with status 1, only without printing.
    if (!message.empty()) fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  fflush(stdout);
  if (!write_file(argv[3], archive)) {
    perror(argv[3]);
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  ref::startup();
  if (argc == 2 && strcmp(argv[1], "--self-test") == 0) return ref_self_test() == 0 ? 0 : 1;
  if (argc >= 2 && strcmp(argv[1], "--archive") == 0) return archive_main(argc, argv);
  if (argc != 4 && !(argc == 6 && strcmp(argv[4], "--probs") == 0)) {
    fprintf(stderr,
            "usage: vorlix_reference IN LEVEL OUT [--probs FILE]\n"
            "       vorlix_reference --archive LEVEL OUT FILE...\n"
            "       vorlix_reference --self-test\n");
    return 2;
  }
  std::vector<uint8_t> in;
  if (!read_file(argv[1], in)) {
    perror(argv[1]);
    return 1;
  }
  int lvl = atoi(argv[2]);
  // The length test refuses input such as 5x, which atoi reads as 5. The level must fit one
  // character of the header.
  if (lvl < 1 || lvl > 9 || strlen(argv[2]) != 1) {
    fprintf(stderr, "level must be 1..9\n");
    return 2;
  }
  // The header runs up to and including the first 0x1A byte.
  size_t header = 0;
  while (header < in.size() && in[header] != 0x1A) header++;
  // header is still the index of the 0x1A byte here; at least 9 means that the level digit at
  // index 8 comes before it.
  if (header >= in.size() || header < 9 || memcmp(in.data(), "vorlix -", 8) != 0) {
    fprintf(stderr, "%s: not a level-0 archive\n", argv[1]);
    return 1;
  }
  header += 1;

  std::vector<uint16_t> probs;
  std::unique_ptr<ref::Encoder> coder = ref::begin_coding(lvl);
  // Must be attached before the first encode_byte, or the probabilities of the first bits would be
  // missing.
  if (argc == 6) coder->probs = &probs;
  for (size_t i = header; i < in.size(); i++) coder->encode_byte(in[i]);
  coder->flush();

  std::vector<uint8_t> out(in.begin(), in.begin() + (long)header);
  // Level 5 becomes the character '5'; the rest of the header is copied as it is.
  out[8] = (uint8_t)('0' + lvl);
  out.insert(out.end(), coder->out.begin(), coder->out.end());
  if (!write_file(argv[3], out)) {
    perror(argv[3]);
    return 1;
  }
  if (argc == 6) {
    FILE* pf = fopen(argv[5], "wb");
    if (!pf) {
      perror(argv[5]);
      return 1;
    }
    for (uint16_t p : probs) {
      // Low byte first: 2048 is written as 0 and then 8.
      putc(p & 255, pf);
      putc(p >> 8, pf);
    }
    fclose(pf);
  }
  fflush(stdout);
  return 0;
}
