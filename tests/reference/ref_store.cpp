// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: archive header, entry lines and per-file compression with verification.
#include <cstdlib>
#include <cstring>
#include "ref_store.h"

namespace ref {

// Builds an archive as a byte vector: a text header listing the size and path of each file, then
// one body holding the blocks of all files in order. write_archive gathers every entry first, then
// passes each file to compress_file with one coder and one decoder shared by the run. A block is
// cut into segments in a temporary stream, decoded again and compared with the input. If it
// matches, the segments go to the coder; if not, the raw bytes go out as one Plain segment.
void StoreCoder::encode_byte(int c) {
  if (store_level == 0) stored->push_back((uint8_t)(c & 255));
  else encoder->encode_byte(c);
}

int StoreCoder::decode_byte() { return getc(verify_source); }

int add_file_entry(std::string& list_text, std::string& name_list, const char* path, int name_offset) {
  // 1.
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  // 2.
  fseek(f, 0, SEEK_END);
  // A stream whose position cannot be told gives -1 here and is handled like a file that does not
  // open: no entry, result 0.
  long size = ftell(f);
  if (size < 0) {
    fclose(f);
    return 0;
  }
  // 3.
  char number[32];
  snprintf(number, sizeof number, "%ld\t", size);
  list_text += number;
  list_text += path + name_offset;
  list_text += "\r\n";
  // 4.
  name_list += path;
  name_list += '\n';
  // 5.
  fclose(f);
  return 1;
}

std::string archive_header(int lvl, const std::string& list_text) {
  char first[32];
  snprintf(first, sizeof first, "vorlix -%d\r\n", lvl);
  return std::string(first) + list_text + '\x1A';
}

void compress_file(const char* path, long long size, StoreCoder& coder, SegmentDecoder& decoder) {
  // Level 0 gives 4 MiB blocks, level 1 gives 8 MiB and level 5 gives 128 MiB.
  const int32_t block_size = (int32_t)(0x400000u << coder.store_level);
  // 1.
  FILE* in = fopen(path, "rb");
  if (!in) {
    perror(path);
    throw std::string("");
  }
  // 3.
  long long remaining = size;
  int32_t done = 0;
  // 4.
  while (remaining > 0) {
    // 4.1
    const int n = (int)(remaining < block_size ? remaining : block_size);
    // 4.2
    FILE* tmp = tmpfile();
    if (!tmp) {
      perror("tmpfile");
      throw std::string("");
    }
    // 4.3
    const long block_start = ftell(in);
    write_segments(in, tmp, n);
    rewind(tmp);
    coder.verify_source = tmp;
    // The comparison must read the same n bytes that write_segments was given, so the input
    // returns to the block start.
    fseek(in, block_start, SEEK_SET);
    // 4.4
    bool failed = false;
    int fail_k = 0, c = 0, d = 0;
    for (int k = 0; k < n; k++) {
      d = decoder.next_byte(coder);
      c = getc(in);
      if (c == EOF || c != d) {
        failed = true;
        fail_k = k;
        break;
      }
    }
    // Bytes left in the stream after n decoded ones also fail the block, reported at position n.
    if (!failed && getc(tmp) != EOF) {
      failed = true;
      fail_k = n;
    }
    if (!failed) {
      // 4.5
      rewind(tmp);
      int b;
      while ((b = getc(tmp)) != EOF) coder.encode_byte(b);
    } else {
      // 4.6
      printf("Transform fails at %ld, input=%d decoded=%d, skipping...\n", (long)(done + fail_k), c, d);
      // The fallback header is the kind and then n, high byte first: n = 103 is stored at level 0
      // as 00 00 00 00 67.
      coder.encode_byte(kPlain);
      coder.encode_byte(n >> 24);
      coder.encode_byte(n >> 16);
      coder.encode_byte(n >> 8);
      coder.encode_byte(n);
      fseek(in, block_start, SEEK_SET);
      for (int j = 0; j < n; j++) coder.encode_byte(getc(in));
    }
    // 4.7
    fclose(tmp);
    coder.verify_source = nullptr;
    remaining = remaining - n;
    done = done + block_size;
  }
  // 5.
  fclose(in);
}

std::vector<uint8_t> write_archive(int lvl, const std::vector<std::string>& paths) {
  std::string list_text, name_list;
  for (const std::string& p : paths) {
    if (add_file_entry(list_text, name_list, p.c_str(), 0) == 0) throw p + ": not found";
  }
  const std::string header = archive_header(lvl, list_text);

  // Sizes read back from the entry lines: the leading decimal number of each.
  std::vector<long long> sizes;
  // Each pass starts at a line's first digit; strtoll stops at the tab, so "1234\ta.txt\r\n"
  // yields 1234.
  for (size_t at = 0; at < list_text.size();) {
    sizes.push_back(strtoll(list_text.c_str() + at, nullptr, 10));
    at = list_text.find('\n', at) + 1;
  }

  std::vector<uint8_t> body;
  StoreCoder coder;
  coder.store_level = lvl;
  if (lvl == 0) coder.stored = &body;
  else coder.encoder = begin_coding(lvl);
  SegmentDecoder decoder;
  for (size_t i = 0; i < paths.size(); i++) compress_file(paths[i].c_str(), sizes[i], coder, decoder);
  if (lvl > 0) {
    coder.encoder->flush();
    body.swap(coder.encoder->out);
  }

  std::vector<uint8_t> archive(header.begin(), header.end());
  archive.insert(archive.end(), body.begin(), body.end());
  return archive;
}

}  // namespace ref
