// SPDX-License-Identifier: LGPL-3.0-or-later
// The forms that work on bytes in memory (the vector searches, segment
// detection on a buffer, decoding in runs) against the byte-by-byte forms
// they stand for: the archive bytes depend on every cut and every byte.
#include <gtest/gtest.h>

#include <random>

#include "base/segment_kind.h"
#include "coder/byte_reader.h"
#include "transform/coding_session.h"
#include "transform/pattern_search.h"
#include "transform/segment_detection.h"
#include "transform/segment_stream.h"
#include "transform_test_support.h"

using namespace vorlix;

namespace {

// Bytes from a small alphabet full of the pattern bytes, so that calls,
// image markers and their overlaps are everywhere.
Bytes pattern_soup(size_t n, uint32_t seed) {
    static const uint8_t alphabet[] = {0xE8, 0xE9, 0x00, 0xFF, 0xD8, 0xE0, 0xE7, 0xDA, 0xC0, 0x08, 0x12, 0xD3};
    std::mt19937 rng(seed);
    Bytes out(n);
    for (uint8_t& b : out) b = alphabet[rng() % sizeof alphabet];
    return out;
}

TEST(PatternSearch, VectorSearchesFindWhatTheByteLoopsFind) {
    namespace ps = pattern_search;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // Eight bytes before and after the searched range stay readable.
        const Bytes data = pattern_soup(200, seed);
        const uint8_t* b = data.data() + 8;
        for (int32_t from = 0; from < 40; from += 3)
            for (int32_t to = from; to <= 180; to += 7) {
                for (bool open : {false, true})
                    ASSERT_EQ(ps::first_step(b + from, to - from, open), ps::bytewise::first_step(b + from, to - from, open))
                        << seed << " from " << from << " to " << to;
            }
    }
}

// The change at q writes new pattern bytes over b[q + 1..q + 4], so that
// calls appear and vanish where the next positions look.
void scribble(uint8_t* b, int32_t q) {
    static const uint8_t bytes[] = {0xE8, 0x00, 0xFF, 0x42, 0xE9};
    for (int32_t k = 1; k <= 4; ++k) b[q + k] = bytes[(uint32_t(q) * 7 + uint32_t(k) * b[q]) % sizeof bytes];
}

TEST(PatternSearch, EachCallSeesTheBytesAsAByteLoopLeavesThem) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const Bytes data = pattern_soup(600, seed);
        for (bool up : {true, false}) {
            Bytes fast = data, slow = data;
            std::vector<int32_t> fast_at, slow_at;
            const int32_t from = int32_t(seed % 9), to = int32_t(data.size()) - 4 - int32_t(seed % 70);
            const auto change = [&](int32_t q) {
                fast_at.push_back(q);
                scribble(fast.data(), q);
            };
            if (up) {
                pattern_search::each_call_up(fast.data(), from, to, change);
                for (int32_t q = from; q < to; ++q)
                    if (pattern_search::is_call(slow.data() + q)) slow_at.push_back(q), scribble(slow.data(), q);
            } else {
                pattern_search::each_call_down(fast.data(), from, to, change);
                for (int32_t q = to - 1; q >= from; --q)
                    if (pattern_search::is_call(slow.data() + q)) slow_at.push_back(q), scribble(slow.data(), q);
            }
            EXPECT_EQ(fast_at, slow_at) << "seed " << seed << (up ? " up" : " down");
            EXPECT_EQ(fast, slow) << "seed " << seed << (up ? " up" : " down");
        }
    }
}

// The scanner as its rules read, one byte at a time: the oracle for the
// scanner that skips to where a pattern can be.
SegmentCut scan_byte_by_byte(const uint8_t* b, int32_t avail, int32_t n, int32_t kind) {
    if (n <= 0) return {0, kind};
    std::vector<int32_t> target(256), displacement(256);
    uint32_t w0 = 0, w1 = 0;
    int32_t soi = 0, sof = 0, sos = 0, run = 0, first = 0, last = 0;
    for (int32_t i = 0;;) {
        if (i == avail) return {avail, -1};
        w1 = (w1 << 8) | (w0 >> 24);
        w0 = (w0 << 8) | b[i];
        if (i >= 3 && (w0 & 0xFFFFFFF0u) == 0xFFD8FFE0u) soi = i;
        if (soi && i - soi <= 65535 && (w1 & 0xFF) == 0xFF && (w0 & 0xFF0000FFu) == 0xC0000008u) sof = i;
        if (soi && sof && sof > soi && i - soi <= 65535 && i - sof <= 4095 && (w0 & 0xFFFF) == 0xFFDA) {
            if (kind != SegmentKind::Jpeg) return {soi - 3, SegmentKind::Jpeg};
            sos = i;
        }
        if (kind == SegmentKind::Jpeg && sos && sos < i && ((w0 >> 8) & 0xFF) == 0xFF && (w0 & 0xFF) != 0 &&
            (w0 & 0xF8) != 0xD0)
            return {i + 1, SegmentKind::Plain};
        if ((w1 & 0xFE) == 0xE8 && ((w0 & 0xFF) == 0x00 || (w0 & 0xFF) == 0xFF)) {
            const int32_t d = int32_t(w0 >> 24), t = (d + i) & 0xFF;
            if (target[t] > displacement[d] && i - target[t] <= 4095 && target[t] > 5) {
                ++run;
                last = i;
                first = first == 0 || target[t] < first ? target[t] : first;
            } else {
                run = 0;
            }
            if (kind != SegmentKind::X86 && run >= 4 && first > 5) return {first - 5, SegmentKind::X86};
            target[t] = i;
            displacement[d] = i;
        }
        if (kind == SegmentKind::X86 && i - last > 4096) return {last, SegmentKind::Plain};
        if (++i == n) return {n, kind};
    }
}

Bytes own_executable() {
    FILE* f = fopen("/proc/self/exe", "rb");
    if (!f) return {};
    Bytes b = contents(f);
    fclose(f);
    return b;
}

// A block of machine code, images and text, with the patterns also at the
// 64 KiB steps where the stream form reads its next piece.
Bytes mixed_block(const Bytes& code, uint32_t seed) {
    std::mt19937 rng(seed);
    const Bytes image = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x04, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01,
                         0xFF, 0xDA, 0x00, 0x02, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56, 0xFF, 0xD9};
    Bytes out;
    while (out.size() < 200000) {
        switch (rng() % 4) {
            case 0: {
                const size_t at = rng() % (code.size() - 30000), n = 1000 + rng() % 29000;
                out.insert(out.end(), code.begin() + long(at), code.begin() + long(at + n));
                break;
            }
            case 1:
                out.insert(out.end(), image.begin(), image.end());
                break;
            case 2: {
                const Bytes soup = pattern_soup(1 + rng() % 6000, rng());
                out.insert(out.end(), soup.begin(), soup.end());
                break;
            }
            default:
                out.insert(out.end(), 1 + rng() % 9000, uint8_t('a' + rng() % 26));
        }
        // An image start and a call across the next piece boundary.
        for (size_t edge = 65536; edge < out.size(); edge += 65536)
            if (rng() % 3 == 0) out[edge - 2] = 0xFF, out[edge - 1] = 0xD8, out[edge] = 0xFF, out[edge + 1] = 0xE2;
    }
    return out;
}

TEST(SegmentDetection, BufferAndStreamFormsCutWhereTheRulesCut) {
    const Bytes code = own_executable();
    ASSERT_GT(code.size(), 100000u);
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const Bytes block = mixed_block(code, seed);
        // Every third block ends early: the input is shorter than the block.
        const int32_t n = int32_t(block.size()), avail = seed % 3 == 0 ? n - 777 : n;
        const Bytes available(block.begin(), block.begin() + avail);
        FILE* in = stream_with(available);
        int32_t start = 0, kind = SegmentKind::Plain, cuts = 0;
        for (int32_t left = n; left > 0; ++cuts) {
            const SegmentCut want = scan_byte_by_byte(block.data() + start, avail - start, left, kind);
            const SegmentCut got = detect_segment(block.data() + start, avail - start, left, kind);
            ASSERT_EQ(got.length, want.length) << "seed " << seed << " at " << start << " kind " << kind;
            ASSERT_EQ(got.next, want.next) << "seed " << seed << " at " << start;
            fseek(in, start, SEEK_SET);
            ASSERT_EQ(detect_segment(in, left, kind), want.next) << "seed " << seed << " at " << start;
            ASSERT_EQ(ftell(in), long(start + want.length)) << "seed " << seed << " at " << start;
            start += want.length;
            left -= want.length;
            kind = want.next;
            if (kind < 0) break;
        }
        EXPECT_GT(cuts, 10) << "seed " << seed << ": too few segments to show anything";
        fclose(in);
    }
}

TEST(SegmentStream, BufferAndStreamFormsWriteTheSameStream) {
    const Bytes code = own_executable();
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        Bytes block = mixed_block(code, seed);
        const int32_t n = int32_t(block.size());
        FILE* in = stream_with(block);
        FILE* out = tmpfile();
        write_segments(in, out, n);
        const Bytes streamed = contents(out);
        fclose(in);
        fclose(out);
        // Five bytes before the block for an in-place Plain header.
        Bytes held = concat({Bytes(5), block});
        TrackedArray<uint8_t> room;
        int64_t length = 0;
        const uint8_t* at = write_segments(held.data() + 5, n, n, 0, room, length);
        EXPECT_EQ(Bytes(at, at + length), streamed) << "seed " << seed;
    }
}

// Decoding a segment stream in runs of every length gives the bytes, the
// end-of-file values and the decoder state that one byte at a time gives.
TEST(SegmentStream, DecodingInRunsMatchesDecodingByteByByte) {
    const Bytes code = own_executable();
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        Bytes block = mixed_block(code, seed);
        const int32_t n = int32_t(block.size());
        Bytes held = concat({Bytes(5), block});
        TrackedArray<uint8_t> room;
        int64_t length = 0;
        const uint8_t* at = write_segments(held.data() + 5, n, n, 0, room, length);
        // A cut stream too: its missing bytes come out as end-of-file values.
        const size_t cut = seed % 2 ? size_t(length) : size_t(length) * (seed % 5 + 2) / 8;
        const Bytes stream(at, at + cut);
        std::mt19937 rng(seed);
        ByteReader one_source(stream.data(), stream.size()), run_source(stream.data(), stream.size());
        CodingSession one(0, CoderMode::Compress, nullptr), runs(0, CoderMode::Compress, nullptr);
        one.coder.verify_source = &one_source;
        runs.coder.verify_source = &run_source;
        int32_t done = 0;
        Bytes want, got;
        while (done < n + 50) {
            const int32_t m = int32_t(rng() % 3 ? 1 + rng() % 40 : 1 + rng() % 9000);
            want.clear();
            int32_t want_good = m;
            for (int32_t k = 0; k < m; ++k) {
                const int32_t c = one.next_file_byte();
                want.push_back(uint8_t(c));
                if (c < 0) {
                    want_good = k;
                    break;
                }
            }
            got.assign(size_t(m), 0);
            const int32_t good = runs.segments.decode(runs.coder, got.data(), m);
            ASSERT_EQ(good, want_good) << "seed " << seed << " at " << done;
            got.resize(want.size());
            ASSERT_EQ(got, want) << "seed " << seed << " at " << done;
            const SegmentDecoder &a = one.segments, &b = runs.segments;
            ASSERT_EQ(b.remaining, a.remaining) << "seed " << seed << " at " << done;
            ASSERT_EQ(b.exe.consumed, a.exe.consumed) << "seed " << seed << " at " << done;
            ASSERT_EQ(b.exe.queued, a.exe.queued) << "seed " << seed << " at " << done;
            ASSERT_EQ(Bytes(b.exe.w, b.exe.w + 5), Bytes(a.exe.w, a.exe.w + 5)) << "seed " << seed << " at " << done;
            ASSERT_EQ(run_source.taken(), one_source.taken()) << "seed " << seed << " at " << done;
            done += int32_t(want.size());
        }
    }
}

}  // namespace
