// SPDX-License-Identifier: LGPL-3.0-or-later
// Hashed context map: per-context bit histories in 64-byte buckets, six mixer
// inputs per context and bit.
#pragma once
#include <cstdint>
#include <memory>

#include "base/tracked_array.h"
#include "kernels/kernel_forms.h"
#include "primitives/context_input_batch.h"
#include "primitives/logistic_mixer.h"
#include "primitives/memory_hints.h"
#include "primitives/random_sequence.h"
#include "primitives/state_prob_map.h"

namespace vorlix {

class HashedContextMap {
public:
    // The damped bit-history steps of every context draw from `random`; a
    // coding of `input_bytes` decides the huge-page advice of the buckets.
    // The map runs the kernel form of the resources current when it is made.
    HashedContextMap(int64_t size_bytes, int32_t contexts, RandomSequence& random,
                     int64_t input_bytes = unknown_input_bytes);
    ~HashedContextMap();
    HashedContextMap(const HashedContextMap&) = delete;
    HashedContextMap& operator=(const HashedContextMap&) = delete;

    // Gives the next context of the coming byte (only at bit_index 0), and
    // starts loading the bucket of its first group of bits.
    void set_context(uint32_t h) {
        uint32_t i = uint32_t(contexts_set_++);
        uint32_t v = context_value(h, i);
        context_hash_[i] = v;
        prefetch_line(buckets_.data() + ((v + 1) & bucket_mask_));
    }
    // Starts loading the bucket that set_context(h) as the i-th context of a
    // later byte will look up first.
    void prefetch_context(uint32_t h, uint32_t i) const {
        prefetch_line(buckets_.data() + ((context_value(h, i) + 1) & bucket_mask_));
    }
    // Updates the histories with `bit` (the bit just coded), selects those of
    // the coming bit (bit_index, partial_byte; last_byte is the last whole
    // byte) and adds 6 inputs per set context; returns how many have a
    // non-empty history for the coming bit. coming_byte is the whole byte of
    // the coming bit where the coder knows it (else -1): it tells which
    // buckets to prefetch, never what is predicted.
    int32_t predict_into(LogisticMixer& m, int32_t partial_byte, int32_t bit_index, int32_t last_byte,
                         int32_t bit, int32_t coming_byte = -1);

    // One cache line: seven check values, the recency byte (bits 0..3 the slot
    // used last, bits 4..7 the one before, 15 = none) and seven 7-byte slots.
    struct Bucket {
        uint16_t check[7];
        uint8_t recency;
        uint8_t slot[7][7];
    };
    static_assert(sizeof(Bucket) == 64);

    // From now on the map leaves its contexts' runs and states in `batch`,
    // whose finish makes its inputs (before the mixer mixes them), rather
    // than making them itself.
    void defer_inputs_to(ContextInputBatch& batch) { batch_ = &batch; }

    // The slot of bucket b whose check value is k, claiming the least
    // experienced slot outside the two most recent ones when none matches.
    uint8_t* find_slot(uint32_t b, uint16_t k);
    Bucket* bucket_data() { return buckets_.data(); }
    const Bucket* bucket_data() const { return buckets_.data(); }

private:
    static uint32_t context_value(uint32_t h, uint32_t i) {
        uint32_t x = h * 987654323u + i;
        return i + ((x >> 16) | (x << 16)) * 123456791u;
    }
    // The first slot of bk whose check value is k, or -1.
    static int32_t first_match(const Bucket& bk, uint16_t k);
    // Known: whether coming_byte is given (it only moves prefetches, at bits 0, 1 and 4).
    template <int BitIndex, bool Known>
    int32_t predict_bit(LogisticMixer& m, int32_t partial_byte, int32_t last_byte, int32_t bit, int32_t coming_byte);
    void prefetch_prefills(int32_t contexts);

    const KernelForm* kernels_;
    RandomSequence& random_;
    int32_t context_count_;
    int32_t bucket_count_;
    uint32_t bucket_mask_;
    int32_t contexts_set_ = 0;
    ContextInputBatch* batch_ = nullptr;
    TrackedArray<Bucket, 64> buckets_;
    TrackedArray<uint8_t*> history_slot_;  // bit history of the coming bit, or none
    TrackedArray<uint8_t*> slot_start_;    // slot of the current group of bits
    TrackedArray<uint32_t> context_hash_;  // context value of the current byte
    TrackedArray<uint8_t*> run_info_;      // run count and run byte of the byte's first slot
    std::unique_ptr<StateProbMap[]> state_maps_;
    // Per context, for the input kernel (sized to a whole number of groups of
    // eight): run weight and byte, the state of the coming bit and its probability.
    std::unique_ptr<uint32_t[]> run_word_;
    std::unique_ptr<int32_t[]> coming_state_;
    std::unique_ptr<uint16_t[]> coming_prob_;
    ContextInputTables input_tables_;
};

}  // namespace vorlix
