// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the archive-writing side (header, segment stream, verification, fallback).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "ref_core.h"

namespace ref {

enum SegmentKindCode { kPlain = 0, kJpeg = 1, kX86 = 2 };

// The run's coder as the segment side sees it: encode_byte stores (level 0) or codes
// (levels 1+), decode_byte reads the verification stream (compress mode only).
struct StoreCoder {
  int store_level = 0;
  std::unique_ptr<Encoder> encoder;    // levels 1+ only
  std::vector<uint8_t>* stored = nullptr;  // level 0: the archive body
  FILE* verify_source = nullptr;
  void encode_byte(int c);
  int decode_byte();
};

// Segment scanner: returns the kind of the segment that follows, or -1 at end of input.
int detect_segment(FILE* in, int n, int kind);

// Writes the 8-byte x86 body header and the L transformed bytes.
void encode_exe(FILE* in, FILE* out, int L, int32_t begin);

struct ExeDecoder {
  int32_t size = 0;
  int32_t consumed = 0;
  int32_t begin = 0;
  uint8_t w[5] = {0, 0, 0, 0, 0};
  int32_t queued = 0;
  int next_byte(StoreCoder& coder);
};

struct SegmentDecoder {
  int32_t remaining = 0;
  int32_t kind = 0;
  ExeDecoder exe;
  int next_byte(StoreCoder& coder);
};

// Cuts the next n bytes of in into segments written to out.
void write_segments(FILE* in, FILE* out, int n);

// Appends one header entry line and one name line; 1 if the file was added.
int add_file_entry(std::string& list_text, std::string& name_list, const char* path, int name_offset);

// "vorlix -%d\r\n%s" followed by 0x1A.
std::string archive_header(int lvl, const std::string& list_text);

// One file's blocks, verified, into the coder. The decoder lives for the whole run.
void compress_file(const char* path, long long size, StoreCoder& coder, SegmentDecoder& decoder);

// The whole archive for the files at the level; throws a message on failure.
std::vector<uint8_t> write_archive(int lvl, const std::vector<std::string>& paths);

}  // namespace ref
