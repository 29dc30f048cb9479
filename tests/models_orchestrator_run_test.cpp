// SPDX-License-Identifier: LGPL-3.0-or-later
// The full predictor at levels 1-3, each case a fresh coding: memory of the first bit, paths, text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "check_report.h"
#include "coded_stream.h"

using namespace vorlix;

namespace {

constexpr int64_t pointer_bytes = sizeof(uint8_t*);

// A hashed context map: buckets with alignment, three references and a hash
// per context, and a state map of 256 16-bit entries per context.
int64_t context_map_bytes(int64_t size, int64_t contexts) { return size + 64 + contexts * (3 * pointer_bytes + 4 + 512); }

// A mixer's arrays: 16-aligned inputs and weights, selections and outputs.
int64_t mixer_bytes(int64_t inputs, int64_t sets, int64_t selections) {
    int64_t capacity = (inputs + 7) & ~7;
    int64_t own = 2 * capacity + 16 + 2 * capacity * sets + 16 + 4 * selections + 4 * selections;
    return own + (selections > 1 ? mixer_bytes(selections, 1, 1) : 0);
}

// Everything the first update creates at level L, from the documented sizes.
int64_t first_update_bytes(int32_t L) {
    int64_t refiners = 256 * 33 * 2 + 6 * int64_t(65536) * 33 * 2;
    int64_t order_map = context_map_bytes(int64_t(1) << (21 + L), 9);
    int64_t run_tables = 3 * ((int64_t(0x10000) << L) + 64);
    int64_t mixer = mixer_bytes(800, 3088, 7);
    int64_t jpeg = 8 * 4 + 128 * 12 + 2048 + 10 * 4 + 4 * 4 + 131072;
    int64_t repeat = 4 * (int64_t(0x10000) << L) + 131072;
    int64_t image = 5 * 65536 * 2 + 131072 * 2 + context_map_bytes(int64_t(0x40000) << L, 8);
    return refiners + order_map + run_tables + mixer + jpeg + repeat + image;
}

class FullPredictor : public testing::TestWithParam<int32_t> {};

TEST_P(FullPredictor, FirstBitCreatesExactlyTheDocumentedTables) {
    const int32_t L = GetParam();
    expect_report([L](std::string& report) {
        PredictorRun run(L);
        int64_t before = current_resources().memory.current_bytes;
        run.code_bit(0);
        int64_t created = current_resources().memory.current_bytes - before;
        int64_t want = first_update_bytes(L);
        bool ok = created == want && current_resources().memory.peak_bytes == current_resources().memory.current_bytes;
        // The first call comes at bit 1: no segment tracking yet.
        const ModelOrchestrator& o = run.orchestrator();
        ok = ok && run.coded.bit_index == 1 && o.segments.segment_remaining == 0;
        // Nothing more is created later.
        for (int i = 0; i < 7 * 8 + 7; ++i) run.code_bit(i & 1);
        ok = ok && current_resources().memory.current_bytes - before == want;
        report = format("level %d: first bit created %lld bytes, documented %lld; peak %lld\n", L,
                        (long long)created, (long long)want, (long long)current_resources().memory.peak_bytes);
        return ok;
    });
}

std::string read_file(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Codes the bytes through the predictor and returns the ideal code length in
// bits of each byte (what the arithmetic coder spends, within its precision).
std::vector<double> code_lengths(PredictorRun& run, const std::string& bytes) {
    std::vector<double> cost;
    for (unsigned char c : bytes) {
        double bits = 0;
        for (int i = 7; i >= 0; --i) {
            int32_t y = (c >> i) & 1;
            double p1 = std::min(std::max(run.predictor.p, 1), 4095) / 4096.0;
            bits -= std::log2(y ? p1 : 1 - p1);
            run.code_bit(y);
        }
        cost.push_back(bits);
    }
    return cost;
}

double bits_per_byte(const std::vector<double>& cost, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += cost[i];
    return sum / double(to - from);
}

TEST_P(FullPredictor, PredictsEnglishTextAndItsRepeat) {
    const int32_t L = GetParam();
    expect_report([L](std::string& report) {
        std::string text = read_file("/usr/share/common-licenses/GPL-3");
        if (text.size() < 30000) {
            report = "no license text\n";
            return false;
        }
        text.resize(30000);
        // One plain segment holding the text twice, as the segment stream has it.
        uint32_t n = uint32_t(2 * text.size());
        std::string stream = {char(0), char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        stream += text + text;

        PredictorRun run(L);
        std::vector<double> cost = code_lengths(run, stream);
        double first = bits_per_byte(cost, 5, 5 + text.size());
        double second = bits_per_byte(cost, 5 + text.size(), cost.size());
        const ModelOrchestrator& o = run.orchestrator();
        report = format("level %d: first copy %.3f bpb, second copy %.4f bpb\n", L, first, second);
        // Loose bounds: order-n contexts alone bring English well under 4
        // bits per byte; the repeat makes the second copy almost free.
        return first < 4.0 && second < 0.1 && o.segments.segment_remaining == 0 &&
               o.segments.segment_kind == 0 && o.repeat.repeat_length > 0;
    });
}

// While the image model reports a row length, the image path runs: the order
// hashes stand still (and go on from where they stood afterwards) and the
// image phase advances once per bit, wrapping at 24.
TEST(FullPredictorPaths, ImagePathFreezesOrderHashesAndAdvancesPhase) {
    expect_report([](std::string& report) {
        std::string bmp = read_file(VORLIX_SOURCE_DIR "/tests/fixtures/images/ladybird_127x95.bmp");
        if (bmp.size() < 1000) {
            report = "no bitmap fixture\n";
            return false;
        }
        uint32_t n = uint32_t(bmp.size() + 16);
        std::string stream = {char(0), char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        stream += bmp + "after the image.";

        PredictorRun run(1);
        int32_t image_bits = 0, general_bits = 0, bad_phase = 0, moved_hashes = 0;
        uint32_t frozen[16] = {};
        bool resumed_checked = false, resumed_ok = false;
        int32_t phase = 0;
        for (unsigned char c : stream)
            for (int i = 7; i >= 0; --i) {
                // Before the first bit there are no order hashes yet: all 0.
                uint32_t before[16] = {};
                if (const ModelOrchestrator* earlier = run.predictor.orchestrator())
                    std::copy(earlier->order_hash, earlier->order_hash + 16, before);
                run.code_bit((c >> i) & 1);
                const ModelOrchestrator& o = run.orchestrator();
                if (o.image.row_bytes > 0) {
                    ++image_bits;
                    phase = phase + 1 == 24 ? 0 : phase + 1;
                    bad_phase += o.image_phase != phase;
                    moved_hashes += !std::equal(before, before + 16, o.order_hash);
                    std::copy(o.order_hash, o.order_hash + 16, frozen);
                } else {
                    ++general_bits;
                    bad_phase += o.image_phase != phase;
                    if (image_bits > 0 && !resumed_checked && run.coded.bit_index == 0) {
                        // The first byte boundary after the image.
                        resumed_checked = true;
                        uint32_t c1 = run.coded.back(1);
                        resumed_ok = o.order_hash[0] == 0;
                        for (int j = 1; j < 16; ++j) resumed_ok &= o.order_hash[j] == frozen[j - 1] * 257u + c1 + 1u;
                    }
                }
            }
        report = format("image path bits %d, general path bits %d, phase errors %d, hash moves %d\n",
                        image_bits, general_bits, bad_phase, moved_hashes);
        // Pixel data of 384-byte rows, 95 of them, give at least that many bytes.
        return image_bits >= 8 * 384 * 95 && bad_phase == 0 && moved_hashes == 0 && resumed_checked && resumed_ok;
    });
}

INSTANTIATE_TEST_SUITE_P(Levels, FullPredictor, testing::Values(1, 2, 3));

}  // namespace
