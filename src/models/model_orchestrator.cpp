// The orchestrator's paths: its own low-order contexts, the model calls and the weight-set selection.
#include "models/model_orchestrator.h"

#include "coder/coding_state.h"
#include "driver/compression_level.h"
#include "models/bilevel_row_model.h"
#include "models/gapped_context_model.h"
#include "models/image_model.h"
#include "models/jpeg_model.h"
#include "models/marker_distance_model.h"
#include "models/record_period_model.h"
#include "models/repeat_model.h"
#include "models/successor_model.h"
#include "models/text_word_model.h"
#include "models/x86_code_model.h"
#include "primitives/logistic.h"

// Produces one probability per coded bit: the mixer learns, the models add inputs, weight sets are
// selected and mix gives the result. The return values of the JPEG and image models choose between
// three paths, JPEG first, then general, then image. On the general path, bit 0 also advances the
// order hashes and sets the contexts that serve the whole byte.
ModelOrchestrator::ModelOrchestrator(int32_t level)
    : order_map(int64_t(0x200000) << level, 9),
      run_a(0x4000 << level),
      run_b(0x4000 << level),
      run_c(0x4000 << level),
      mixer(800, 3088, 7, 128) {}

namespace {

ModelOrchestrator& orchestrator() {
    static ModelOrchestrator o(compression_level);
    return o;
}

int32_t back(int32_t k) { return byte_history.back(k); }

}  // namespace

const ModelOrchestrator& ModelOrchestrator::instance() { return orchestrator(); }

int32_t ModelOrchestrator::predict() {
    ModelOrchestrator& o = orchestrator();
    LogisticMixer& m = o.mixer;
    const int32_t b = coding_state.bit_index;
    const int32_t c0 = coding_state.partial_byte;

    // Runs before the path is chosen, so the count of segment bytes stays in step during JPEG and
    // image data too.
    if (b == 0) o.segments.update();

    m.learn();
    m.add_input(256);
    const int32_t jpeg = JpegModel::predict(m);
    const int32_t repeat = RepeatModel::predict(m);
    const int32_t l8 = log2_table[repeat & 0xFFFF];
    // Called even when the JPEG path will be taken, so the header tests still see each byte
    // boundary.
    const int32_t row = ImageModel::predict(m);
    const int32_t c1 = back(1), c2 = back(2), c3 = back(3);

    if (jpeg != 0) {
        m.select_weights(1, 8);
        m.select_weights(c0, 256);
        m.select_weights(c1, 256);
    } else if (row < 1) {
        if (b == 0) {
            uint32_t* h = o.order_hash;
            // Runs downwards so that h[j - 1] still holds its value from the previous byte. The
            // added 1 makes zero bytes count: bytes 1 then 2 give h[1] = 3 and h[2] = 2 * 257 + 3
            // = 517.
            for (int32_t j = 15; j >= 1; --j) h[j] = h[j - 1] * 257u + uint32_t(c1) + 1u;
            for (int32_t j = 0; j <= 6; ++j) o.order_map.set_context(h[j]);
            o.run_a.update(uint8_t(c1));
            o.run_a.look_up(h[7]);
            o.order_map.set_context(h[8]);
            o.run_b.update(uint8_t(c1));
            o.run_b.look_up(h[10]);
            o.run_c.update(uint8_t(c1));
            o.run_c.look_up(h[12]);
            o.order_map.set_context(h[14]);
            // Every model's contexts before the first map predicts, so that
            // all their buckets are on their way together.
            if (compression_level > 3) {
                GappedContextModel::set_contexts(l8);
                MarkerDistanceModel::set_contexts();
                RecordPeriodModel::set_contexts();
                TextWordModel::set_contexts();
                SuccessorModel::set_contexts();
                // The segment kind changes only at bit 0, so the same test further down calls
                // predict only for bytes whose contexts were set here.
                if (o.segments.segment_kind == SegmentKind::X86) X86CodeModel::set_contexts();
            }
        }
        // Must precede the gapped model, which takes this count as a context at bit 0.
        o.order_count = o.order_map.predict_into(m);
        m.add_input(o.run_a.input(c0, b));
        m.add_input(o.run_b.input(c0, b));
        m.add_input(o.run_c.input(c0, b));
        if (compression_level > 3) {
            GappedContextModel::predict(m, o.order_count);
            MarkerDistanceModel::predict(m);
            BilevelRowModel::predict(m);
            RecordPeriodModel::predict(m);
            TextWordModel::predict(m);
            SuccessorModel::predict(m);
            if (o.segments.segment_kind == SegmentKind::X86) X86CodeModel::predict(m);
        }
        // Adding 8 avoids the values 0 to 7, the range of the first selection on the JPEG and
        // image paths.
        m.select_weights(c1 + 8, 264);
        m.select_weights(c0, 256);
        // With nine contexts in order_map the largest result is 7 + 56 + 64 + 128 = 255.
        m.select_weights(order_count_selection(o.order_count, c1, c2, o.segments.segment_kind), 256);
        m.select_weights(c2, 256);
        m.select_weights(c3, 256);
        m.select_weights(l8, 256);
        m.select_weights(bit_position_selection(b, c0, c1, c2, c3, coding_state.last_bytes), 1536);
    } else {
        // Cycles through the 24 bits of three bytes and pauses while other paths run.
        o.image_phase = o.image_phase + 1 == 24 ? 0 : o.image_phase + 1;
        m.select_weights(2, 8);
        m.select_weights(o.image_phase, 24);
        // Averages nothing, only sums the byte one row up and the byte three back: at most (255 +
        // 255) >> 4 = 31.
        m.select_weights((back(row) + c3) >> 4, 32);
        m.select_weights(c0, 256);
    }
    return m.mix();
}
