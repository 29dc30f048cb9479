// Finds the cut points between plain, JPEG and x86 segments.
#pragma once
#include <cstdint>
#include <cstdio>

// Scans at most n bytes of `in` from its position S, where a segment of
// `kind` starts; leaves `in` at the end of that segment and returns the kind
// of the next one, or -1 at the end of input.
int32_t detect_segment(FILE* in, int32_t n, int32_t kind);
