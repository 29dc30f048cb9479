// SPDX-License-Identifier: LGPL-3.0-or-later
// Runs every model once per bit, models the low orders itself and drives the main mixer.
#pragma once
#include <cstdint>
#include <optional>

#include "models/bilevel_row_model.h"
#include "models/byte_run_table.h"
#include "models/coding_state.h"
#include "models/gapped_context_model.h"
#include "models/image_model.h"
#include "models/jpeg_model.h"
#include "models/marker_distance_model.h"
#include "models/record_period_model.h"
#include "models/repeat_model.h"
#include "models/segment_tracker.h"
#include "models/successor_model.h"
#include "models/text_word_model.h"
#include "models/x86_code_model.h"
#include "primitives/context_input_batch.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"
#include "primitives/random_sequence.h"

namespace vorlix {

// The general models of levels 4 to 9, created together in this order on the
// first general-path call.
struct GeneralModels {
    GappedContextModel gapped;
    MarkerDistanceModel distances;
    BilevelRowModel bilevel_rows;
    RecordPeriodModel records;
    TextWordModel words;
    SuccessorModel successors;

    GeneralModels(const CodingState& coded, RandomSequence& random, int32_t level)
        : gapped(coded, random, level),
          distances(coded, random, level),
          bilevel_rows(coded),
          records(coded, random, level),
          words(coded, random, level),
          successors(coded, random, level) {}
};

// The main mixer's sizes. Inputs of one bit at most: the constant, the repeat
// model, the order map (9 contexts), the three run tables and every general
// model, in an x86 segment (the JPEG and image models never add theirs on
// the general path, but for the image model at the very first byte, where no
// x86 segment can be).
constexpr int32_t most_main_inputs = 1 + RepeatModel::input_count + 6 * 9 + 3 + GappedContextModel::input_count +
                                     MarkerDistanceModel::input_count + BilevelRowModel::input_count +
                                     RecordPeriodModel::input_count + TextWordModel::input_count +
                                     SuccessorModel::input_count + X86CodeModel::input_count;
constexpr int32_t main_mixer_inputs = 800;  // the format's figure, with room to spare
static_assert(most_main_inputs == 688 && most_main_inputs <= main_mixer_inputs);
static_assert(most_main_inputs - X86CodeModel::input_count + ImageModel::input_count <= main_mixer_inputs);
// Weight sets: the ranges of the general path's seven selections; the JPEG
// and image paths select fewer. The format's figure has 8 sets to spare.
constexpr int32_t general_path_sets = 264 + 5 * 256 + 1536;
constexpr int32_t main_mixer_weight_sets = general_path_sets + 8;
static_assert(main_mixer_weight_sets == 3088 && 8 + 256 + 256 <= general_path_sets &&
              8 + 24 + 32 + 256 <= general_path_sets);

// The order of each context of the order map, in the order they are set.
inline constexpr int32_t order_map_orders[9] = {0, 1, 2, 3, 4, 5, 6, 8, 14};

struct ModelOrchestrator {
    const CodingState& coded;
    RandomSequence& random;
    int32_t level;
    // The plain fields first, beside each other: the general models after
    // them are large.
    uint32_t order_hash[16] = {};  // entry j: hash of the last j bytes; entry 0 stays 0
    SegmentTracker segments;
    int32_t image_phase = 0;  // 0..23, advanced per bit on the image path
    int32_t order_count = 0;  // contexts of order_map with a history, last general-path bit

    // Created together, in this order, at the first call of predict.
    HashedContextMap order_map;  // orders 0-6, 8 and 14 (order_map_orders)
    ByteRunTable order7_runs;    // run table A: order 7
    ByteRunTable order10_runs;   // run table B: order 10
    ByteRunTable order12_runs;   // run table C: order 12
    LogisticMixer mixer;
    JpegModel jpeg;
    RepeatModel repeat;
    ImageModel image;
    // The inputs of the general path's maps, made together once they all
    // predicted (at most one context per six inputs).
    ContextInputBatch map_inputs{main_mixer_inputs / 6};
    std::optional<GeneralModels> general;  // levels 4 to 9, on the first general-path call
    std::optional<X86CodeModel> x86;       // on the first general-path call in an x86 segment

    ModelOrchestrator(const CodingState& coded, RandomSequence& random, int32_t level);

    // Probability 0..4095 that the next bit is 1; called once per coded bit
    // after the coding state includes the bit just coded.
    int32_t predict();

private:
    void predict_general(int32_t l8);
    void prefetch_next_order_contexts();
};

// Weight-set selection of the general path from the number of known order
// contexts, the last two bytes and the segment kind (0..255).
inline int32_t order_count_selection(int32_t order_count, int32_t c1, int32_t c2, int32_t segment_kind) {
    int32_t known = order_count > 2 ? order_count - 2 : 0;
    return known + 8 * (c1 >> 5) + (c1 == c2 ? 64 : 0) + (segment_kind == 2 ? 128 : 0);
}

// Weight-set selection from the bit position and the top bits of the current
// and the last bytes (0..1535). c0 is the partial byte, b the bit index,
// last_bytes the last four whole bytes.
inline int32_t bit_position_selection(int32_t b, int32_t c0, int32_t c1, int32_t c2, int32_t c3,
                                      uint32_t last_bytes) {
    if (b == 0) return (c1 & 0xF0) + 4 * (c2 >> 6) + 2 * int32_t(last_bytes >> 31) + (c3 >> 7);
    int32_t h = c0 << (8 - b);  // coded bits moved up to bit 7
    if (b == 1) h += c3 >> 1;   // bit 6 then carries the top bit of c3
    int32_t k = b <= 4 ? 256 * b : 1280;
    return (h & 0xC0) + (c1 >> 5) + 8 * (c2 >> 5) + k;
}

}  // namespace vorlix
