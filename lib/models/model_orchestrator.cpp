// SPDX-License-Identifier: LGPL-3.0-or-later
// The orchestrator's paths: its own low-order contexts, the model calls and the weight-set selection.
#include "models/model_orchestrator.h"

#include <iterator>

#include "models/context_map_step.h"
#include "primitives/logistic.h"

namespace vorlix {

namespace {

// Entries 1..15 of the order hashes once c1 is the newest byte, from those
// before it; after may be before (the update runs from the longest order).
void next_order_hashes(const uint32_t* before, uint32_t c1, uint32_t* after) {
    for (int32_t j = 15; j >= 1; --j) after[j] = before[j - 1] * 257u + c1 + 1u;
}

}  // namespace

ModelOrchestrator::ModelOrchestrator(const CodingState& coded, RandomSequence& random, int32_t level)
    : coded(coded),
      random(random),
      level(level),
      order_map(int64_t(0x200000) << level, 9, random, coded.expected_bytes),
      order7_runs(0x4000 << level),
      order10_runs(0x4000 << level),
      order12_runs(0x4000 << level),
      mixer(main_mixer_inputs, main_mixer_weight_sets, 7, 128, coded.expected_bytes),
      jpeg(coded, level),
      repeat(coded, level),
      image(coded, random, level) {
    // Up to level 3 the order map is the only map: a batch of one costs
    // more than it saves.
    if (level > 3) order_map.defer_inputs_to(map_inputs);
}

int32_t ModelOrchestrator::predict() {
    LogisticMixer& m = mixer;
    const int32_t b = coded.bit_index;
    const int32_t c0 = coded.partial_byte;

    if (b == 0) segments.update(coded);

    m.learn(coded.last_bit);
    m.add_input(256);
    const int32_t jpeg_active = jpeg.predict(m);
    const int32_t repeat_length = repeat.predict(m);
    const int32_t l8 = log2_table[repeat_length & 0xFFFF];
    const int32_t row = image.predict(m);
    const int32_t c1 = coded.back(1), c2 = coded.back(2), c3 = coded.back(3);

    if (jpeg_active != 0) {
        m.select_weights(1, 8);
        m.select_weights(c0, 256);
        m.select_weights(c1, 256);
    } else if (row < 1) {
        predict_general(l8);
        m.select_weights(c1 + 8, 264);
        m.select_weights(c0, 256);
        m.select_weights(order_count_selection(order_count, c1, c2, segments.segment_kind), 256);
        m.select_weights(c2, 256);
        m.select_weights(c3, 256);
        m.select_weights(l8, 256);
        m.select_weights(bit_position_selection(b, c0, c1, c2, c3, coded.last_bytes), 1536);
    } else {
        image_phase = image_phase + 1 == 24 ? 0 : image_phase + 1;
        m.select_weights(2, 8);
        m.select_weights(image_phase, 24);
        m.select_weights((coded.back(row) + c3) >> 4, 32);
        m.select_weights(c0, 256);
    }
    return m.mix();
}

// The general path's inputs: the order map, the run tables and, at levels
// above 3, the general models.
void ModelOrchestrator::predict_general(int32_t l8) {
    LogisticMixer& m = mixer;
    const int32_t b = coded.bit_index;
    const bool general_models = level > 3;
    if (general_models && !general) {
        general.emplace(coded, random, level);
        GeneralModels& g = *general;
        for (HashedContextMap* map : {&g.gapped.gapped_pairs, &g.gapped.spaced_pairs, &g.gapped.masked_bytes,
                                      &g.gapped.repeat_bytes, &g.gapped.class_contexts, &g.distances.map,
                                      &g.records.byte_intervals, &g.records.recent_bytes, &g.records.interval_pairs,
                                      &g.records.record_columns, &g.words.map, &g.successors.map})
            map->defer_inputs_to(map_inputs);
    }
    const bool x86_segment = general_models && segments.segment_kind == SegmentKind::X86;
    if (x86_segment && !x86) {
        x86.emplace(coded, random, level);
        x86->map.defer_inputs_to(map_inputs);
    }

    if (b == 0) {
        const uint32_t c1 = coded.back(1);
        uint32_t* h = order_hash;
        next_order_hashes(h, c1, h);
        for (const int32_t j : order_map_orders) order_map.set_context(h[j]);
        order7_runs.update(uint8_t(c1));
        order7_runs.look_up(h[7]);
        order10_runs.update(uint8_t(c1));
        order10_runs.look_up(h[10]);
        order12_runs.update(uint8_t(c1));
        order12_runs.look_up(h[12]);
        // Every model's contexts before the first map predicts, so that all
        // their buckets are on their way together.
        if (general_models) {
            general->gapped.set_contexts(l8);
            general->distances.set_contexts();
            general->records.set_contexts();
            general->words.set_contexts();
            general->successors.set_contexts();
            if (x86_segment) x86->set_contexts();
        }
    }
    order_count = predict_map(order_map, m, coded);
    const int32_t c0 = coded.partial_byte;
    m.add_input(order7_runs.input(c0, b));
    m.add_input(order10_runs.input(c0, b));
    m.add_input(order12_runs.input(c0, b));
    if (general_models) {
        general->gapped.predict(m, order_count);
        general->distances.predict(m);
        general->bilevel_rows.predict(m);
        general->records.predict(m);
        general->words.predict(m);
        general->successors.predict(m);
        if (x86_segment) x86->predict(m);
    }
    if (general_models) map_inputs.finish(c0, b, coded.last_bit);
    // Above level 3 the byte's end already issues a burst of loads for
    // every map, and these measured slower there.
    if (b == 7 && !general_models) prefetch_next_order_contexts();
}

// At the last bit of a byte: the buckets the next byte's order contexts and
// run tables look up first, for the byte being finished where the coder
// knows it, else for both values it can still take.
void ModelOrchestrator::prefetch_next_order_contexts() {
    const int32_t known = coded.coming_byte;
    const int32_t first = known >= 0 ? known : (coded.partial_byte << 1) & 0xFF;
    const int32_t last = known >= 0 ? first : first + 1;
    for (int32_t c1 = first; c1 <= last; ++c1) {
        uint32_t h[16] = {};
        next_order_hashes(order_hash, uint32_t(c1), h);
        for (uint32_t i = 0; i < std::size(order_map_orders); ++i) order_map.prefetch_context(h[order_map_orders[i]], i);
        order7_runs.prefetch(h[7]);
        order10_runs.prefetch(h[10]);
        order12_runs.prefetch(h[12]);
    }
}

}  // namespace vorlix
