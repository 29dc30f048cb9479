// The scanner that finds where JPEG and x86 segments begin and end.
#include "transform/segment_detection.h"

#include "base/tracked_array.h"
#include "base/segment_kind.h"

int32_t detect_segment(FILE* in, int32_t n, int32_t kind) {
    // For each low byte of a call target estimate and of a displacement, the
    // index where it was last seen.
    TrackedArray<int32_t> target_seen(256);
    TrackedArray<int32_t> displacement_seen(256);
    const long start = ftell(in);
    if (n <= 0) return kind;

    uint32_t w0 = 0, w1 = 0;  // bytes i-3..i and i-7..i-4, newest lowest
    int32_t soi = 0, sof = 0, sos = 0;
    int32_t run = 0, first = 0, last = 0;
    for (int32_t i = 0;;) {
        int c = getc(in);
        if (c == EOF) return -1;
        w1 = (w1 << 8) | (w0 >> 24);
        w0 = (w0 << 8) | uint32_t(c);
        const uint32_t b0 = w0 & 0xFF;         // B(i)
        const uint32_t b1 = (w0 >> 8) & 0xFF;  // B(i-1)

        // Start of image followed by an application marker.
        if (i >= 3 && (w0 & 0xFFFFFFF0u) == 0xFFD8FFE0u) soi = i;
        // Baseline frame with 8-bit precision.
        if (soi != 0 && i - soi <= 65535 && (w1 & 0xFF) == 0xFF && (w0 & 0xFF0000FFu) == 0xC0000008u)
            sof = i;
        // Start of scan.
        if (soi != 0 && sof != 0 && sof > soi && i - soi <= 65535 && i - sof <= 4095 &&
            (w0 & 0xFFFF) == 0xFFDA) {
            if (kind != SegmentKind::Jpeg) {
                fseek(in, start + soi - 3, SEEK_SET);
                return SegmentKind::Jpeg;
            }
            sos = i;
        }
        // The first marker after the scan that is neither a stuffed zero nor
        // a restart marker ends the image, both marker bytes included.
        if (kind == SegmentKind::Jpeg && sos != 0 && sos < i && b1 == 0xFF && b0 != 0 &&
            (b0 & 0xF8) != 0xD0)
            return SegmentKind::Plain;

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
                fseek(in, start + first - 5, SEEK_SET);
                return SegmentKind::X86;
            }
            target_seen[t] = i;
            displacement_seen[d] = i;
        }
        if (kind == SegmentKind::X86 && i - last > 4096) {
            fseek(in, start + last, SEEK_SET);
            return SegmentKind::Plain;
        }

        ++i;
        if (i == n) return kind;
    }
}
