// SPDX-License-Identifier: LGPL-3.0-or-later
// The hashed context map against the independent transcription in
// tests/reference, bit for bit, in tables small enough that contexts evict
// one another's slots within a single bit: alone, given prefetch hints true
// and false, and with its inputs made through a batch.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "primitives/context_input_batch.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"
#include "primitives/random_sequence.h"
#include "reference/ref_context_map.cpp"
#include "reference/ref_mixer.cpp"
#include "reference/ref_primitives.cpp"
#include "reference/ref_state_map.cpp"

using namespace vorlix;

namespace {

// The transcription's random sequence from its seed, as the map's own, so
// that damped steps draw alike.
void restart_reference() {
    ref::startup();
    ref::hist_resize(1 << 12);
    ref::y = 0, ref::c0 = 1, ref::c4 = 0, ref::bpos = 0, ref::pos = 0;
}

struct Shape {
    const char* what;
    int64_t bytes;
    int32_t contexts;
};

// How the map is driven: the coming byte as its hint (none, the true one,
// a wrong one), and whether a batch makes its inputs.
enum class Hint { none, coming_byte, wrong_byte };
struct Driving {
    const char* what;
    Hint hint;
    bool batched;
};

TEST(HashedContextMapOracle, EveryInputAndCountMatchTheTranscription) {
    const Shape shapes[] = {
        {"one bucket, nine contexts", 64, 9},
        {"four buckets, five contexts", 256, 5},
        {"4 KiB, twelve contexts", 4096, 12},
    };
    const Driving drivings[] = {
        {"alone", Hint::none, false},
        {"hinted with the coming byte", Hint::coming_byte, false},
        {"hinted with a wrong byte", Hint::wrong_byte, false},
        {"through a batch", Hint::none, true},
    };
    for (const Driving& driving : drivings) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(driving.what);
            restart_reference();
            RandomSequence random;
            HashedContextMap map(shape.bytes, shape.contexts, random);
            ContextInputBatch batch(shape.contexts);
            if (driving.batched) map.defer_inputs_to(batch);
            LogisticMixer mixer(6 * shape.contexts, 1, 1, 0);
            ref::ContextMap want_map(shape.bytes, shape.contexts);
            ref::Mixer want_mixer(6 * shape.contexts, 1, 1, 0);

            // Bytes from a small alphabet, so that runs, repeats and pre-filled
            // groups occur; a simple generator keeps the stream the same everywhere.
            uint32_t x = 12345;
            auto next = [&x] { return x = x * 1103515245u + 12345u; };
            int32_t partial = 1, last_byte = 0, bit = 0;
            for (int byte = 0; byte < 3000; ++byte) {
                const uint8_t c = uint8_t("abcab\x00\xff"[(next() >> 16) % 7] ^ ((next() >> 20) & 1));
                // Usually every context, sometimes fewer, with repeating values.
                const int32_t set = (next() >> 16) % 4 == 0 ? int32_t((next() >> 16) % shape.contexts) : shape.contexts;
                for (int32_t i = 0; i < set; ++i) {
                    const uint32_t h =
                        uint32_t(last_byte) * 31 + uint32_t(i % 3) + ((next() >> 16) % 3 == 0 ? byte : 0);
                    map.set_context(h);
                    want_map.set(h);
                }
                for (int32_t k = 7; k >= 0; --k) {
                    const int32_t bit_index = 7 - k;
                    const int32_t hint = driving.hint == Hint::none          ? -1
                                         : driving.hint == Hint::coming_byte ? c
                                                                             : c ^ 0x5A;
                    const int32_t got = map.predict_into(mixer, partial, bit_index, last_byte, bit, hint);
                    if (driving.batched) batch.finish(partial, bit_index, bit);
                    const int32_t want = want_map.mix(want_mixer);
                    ASSERT_EQ(got, want) << shape.what << ", byte " << byte << ", bit " << bit_index;
                    ASSERT_EQ(mixer.input_count(), want_mixer.input_count) << shape.what;
                    for (int32_t j = 0; j < want_mixer.input_count; ++j)
                        ASSERT_EQ(mixer.input(j), want_mixer.inputs[j])
                            << shape.what << ", byte " << byte << ", bit " << bit_index << ", input " << j;
                    mixer.learn(bit);  // no selection: only clears the inputs
                    want_mixer.input_count = 0;

                    bit = (c >> k) & 1;
                    ref::y = bit;
                    ref::state_update();
                    partial = partial * 2 + bit;
                    if (partial >= 256) last_byte = partial - 256, partial = 1;
                }
            }
        }
    }
}

}  // namespace
