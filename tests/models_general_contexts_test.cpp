// SPDX-License-Identifier: LGPL-3.0-or-later
// Every general model adds six inputs for each of its contexts on every bit,
// and creates maps of exactly its documented sizes on its first call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "general_models_feed.h"
#include "models/gapped_context_model.h"
#include "models/marker_distance_model.h"
#include "models/record_period_model.h"
#include "models/successor_model.h"
#include "models/text_word_model.h"
#include "models/x86_code_model.h"

using namespace vorlix;

namespace {

struct Facts {
    int64_t created_bytes = 0;         // counted by the first call
    std::vector<int32_t> inputs;       // inputs on every bit of the checked bytes
};

// Creates the model at `level` with its first bit, codes `warm_up`, then
// records the inputs of every bit of `checked`.
template <class Model, class Step = StandardStep>
Facts facts(int32_t level, const std::string& warm_up, const std::vector<uint8_t>& checked) {
    ModelFeed<Model, Step> feed(level);
    Facts f;
    f.created_bytes = first_call_bytes(feed);
    for (int i = 6; i >= 0; --i) feed.bit(0);  // the rest of the first byte
    feed.bytes(warm_up);
    for (uint8_t c : checked) {
        feed.byte(c);
        f.inputs.insert(f.inputs.end(), feed.inputs_per_bit.begin(), feed.inputs_per_bit.end());
    }
    return f;
}

struct Row {
    const char* model;
    Facts (*run)(int32_t, const std::string&, const std::vector<uint8_t>&);
    int32_t level;
    std::string warm_up;
    std::vector<uint8_t> checked;  // bytes whose every bit is checked, including 0x00 and 0xFF
    int32_t contexts;              // contexts set per byte
    std::vector<std::pair<int64_t, int32_t>> maps;  // size and slots of each map, in creation order
};

TEST(GeneralModels, ContextsMissingFromTheMixerOrMapsOfTheWrongSize) {
    const Row rows[] = {
        {"gapped", facts<GappedContextModel, GappedStep>, 1, "12,34;", {'x', 0x00, 'y', 0xFF}, 14 + 16 + 9 + 8 + 4,
         {{2 << 20, 14}, {2 << 20, 16}, {512 << 10, 9}, {128 << 10, 8}, {512 << 10, 9}}},
        {"marker distance", facts<MarkerDistanceModel>, 2, "a b\n", {'c', ' ', '\n', 0x00, 0xFF}, 3,
         {{512 << 10, 3}}},
        {"record period", facts<RecordPeriodModel>, 3, "abcabcabc", {'a', 'b', 'c', 'd', 0x00, 0xFF}, 12,
         {{32 << 10, 3}, {16 << 10, 3}, {64 << 10, 3}, {512 << 10, 3}}},
        {"text word", facts<TextWordModel>, 2, "The quick brown fox\n", {'j', 'u', 'm', 'p', ' ', 0x00, 0xFF}, 20,
         {{int64_t(1) << 22, 21}}},
        {"successor", facts<SuccessorModel>, 1, "hello", {' ', 'w', 'o', 0x00, 0xFF}, 6, {{1 << 20, 6}}},
        {"x86 code", facts<X86CodeModel>, 2, "\x55\x48\x89\xE5\x48\x83\xEC\x10", {0xE8, 0x00, 0x00, 0x00, 0xFF}, 12,
         {{512 << 10, 12}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        const Facts f = row.run(row.level, row.warm_up, row.checked);
        EXPECT_EQ(f.inputs, std::vector<int32_t>(8 * row.checked.size(), 6 * row.contexts));
        int64_t map_bytes = 0;
        for (const auto& [size, slots] : row.maps) map_bytes += context_map_bytes(size, slots);
        EXPECT_EQ(f.created_bytes, map_bytes);
    }
}

}  // namespace
