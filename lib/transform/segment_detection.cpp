// SPDX-License-Identifier: LGPL-3.0-or-later
// The scanner that finds where JPEG and x86 segments begin and end.
#include "transform/segment_detection.h"

#include <cstring>

#include "base/segment_kind.h"
#include "base/tracked_array.h"
#include "transform/pattern_search.h"

namespace vorlix {

namespace {

// The stream form reads the input in pieces of 64 KiB.
constexpr int32_t piece_size = 65536;

// The scanner's state within one call; the last eight bytes it would hold
// in two words are read where they lie instead.
struct Scanner {
    explicit Scanner(int32_t kind) : kind(kind) {}

    // Scans the indices [from, to) of the segment, whose byte from + k is
    // at[k], for every k >= -8 with from + k >= 0 (the scanner sees zeros
    // before the segment's start). True once the segment ends, with `cut`.
    bool scan(const uint8_t* at, int32_t from, int32_t to);

    const int32_t kind;
    // For each low byte of a call target estimate and of a displacement, the
    // index where it was last seen.
    TrackedArray<int32_t> target_seen{256};
    TrackedArray<int32_t> displacement_seen{256};
    int32_t soi = 0, sof = 0, sos = 0;
    int32_t run = 0, first = 0, last = 0;
    SegmentCut cut{0, 0};

private:
    bool step(const uint8_t* at, int32_t from, int32_t i);
};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Everything the scanner does at index i.
bool Scanner::step(const uint8_t* at, int32_t from, int32_t i) {
    uint32_t w0 = 0, w1 = 0;  // bytes i-3..i and i-7..i-4, newest lowest
    if (i >= 7) {
        w0 = be32(at + (i - from) - 3);
        w1 = be32(at + (i - from) - 7);
    } else {
        for (int32_t k = 0; k <= i; ++k) {
            w1 = (w1 << 8) | (w0 >> 24);
            w0 = (w0 << 8) | at[k - from];
        }
    }
    const uint32_t b0 = w0 & 0xFF;         // B(i)
    const uint32_t b1 = (w0 >> 8) & 0xFF;  // B(i-1)

    // Start of image followed by an application marker.
    if (i >= 3 && (w0 & 0xFFFFFFF0u) == 0xFFD8FFE0u) soi = i;
    // Baseline frame with 8-bit precision.
    if (soi != 0 && i - soi <= 65535 && (w1 & 0xFF) == 0xFF && (w0 & 0xFF0000FFu) == 0xC0000008u) sof = i;
    // Start of scan.
    if (soi != 0 && sof != 0 && sof > soi && i - soi <= 65535 && i - sof <= 4095 && (w0 & 0xFFFF) == 0xFFDA) {
        if (kind != SegmentKind::Jpeg) {
            cut = {soi - 3, SegmentKind::Jpeg};
            return true;
        }
        sos = i;
    }
    // The first marker after the scan that is neither a stuffed zero nor a
    // restart marker ends the image, both marker bytes included.
    if (kind == SegmentKind::Jpeg && sos != 0 && sos < i && b1 == 0xFF && b0 != 0 && (b0 & 0xF8) != 0xD0) {
        cut = {i + 1, SegmentKind::Plain};
        return true;
    }

    // CALL/JMP rel32 whose target recurs with another displacement.
    if ((w1 & 0xFE) == 0xE8 && (b0 == 0x00 || b0 == 0xFF)) {
        const int32_t d = int32_t(w0 >> 24);
        const int32_t t = (d + i) & 0xFF;
        const int32_t seen = target_seen[t];
        if (seen > displacement_seen[d] && i - seen <= 4095 && seen > 5) {
            ++run;
            last = i;
            first = (first == 0 || seen < first) ? seen : first;
        } else {
            run = 0;
        }
        if (kind != SegmentKind::X86 && run >= 4 && first > 5) {
            cut = {first - 5, SegmentKind::X86};
            return true;
        }
        target_seen[t] = i;
        displacement_seen[d] = i;
    }
    if (kind == SegmentKind::X86 && i - last > 4096) {
        cut = {last, SegmentKind::Plain};
        return true;
    }
    return false;
}

bool Scanner::scan(const uint8_t* at, int32_t from, int32_t to) {
    int32_t i = from;
    for (; i < to && i < 8; ++i)
        if (step(at, from, i)) return true;
    // Elsewhere a step changes nothing unless a pattern can start: so only
    // those steps are taken, with the two that depend on the index alone
    // (the x86 end, and where the frame and scan checks of an image close).
    while (i < to) {
        const bool in_scan = kind == SegmentKind::Jpeg && sos != 0;
        const bool image_open = in_scan || (soi != 0 && i - soi <= 65535);
        int64_t until = to;
        if (kind == SegmentKind::X86 && int64_t(last) + 4097 < until) until = int64_t(last) + 4097;
        if (image_open && !in_scan && int64_t(soi) + 65536 < until) until = int64_t(soi) + 65536;
        if (until > i) i += pattern_search::first_step(at + (i - from), int32_t(until) - i, image_open);
        if (i >= to) break;
        if (step(at, from, i)) return true;
        ++i;
    }
    return false;
}

}  // namespace

SegmentCut detect_segment(const uint8_t* bytes, int32_t avail, int32_t n, int32_t kind) {
    Scanner scanner(kind);
    if (n <= 0) return {0, kind};
    const int32_t end = avail < n ? avail : n;
    if (scanner.scan(bytes, 0, end)) return scanner.cut;
    return end == n ? SegmentCut{n, kind} : SegmentCut{avail, -1};
}

int32_t detect_segment(FILE* in, int32_t n, int32_t kind) {
    Scanner scanner(kind);
    const long start = ftell(in);
    if (n <= 0) return kind;
    // Each piece follows the last eight bytes of the one before.
    uint8_t buf[8 + piece_size];
    SegmentCut cut{n, kind};
    for (int32_t done = 0;;) {
        const int32_t want = n - done < piece_size ? n - done : piece_size;
        const int32_t got = int32_t(fread(buf + 8, 1, size_t(want), in));
        if (scanner.scan(buf + 8, done, done + got)) {
            cut = scanner.cut;
            break;
        }
        done += got;
        if (done == n) break;
        if (got < want) {
            cut = {done, -1};
            break;
        }
        memcpy(buf, buf + got, 8);
    }
    fseek(in, start + long(cut.length), SEEK_SET);
    return cut.next;
}

}  // namespace vorlix
