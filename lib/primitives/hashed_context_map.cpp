// SPDX-License-Identifier: LGPL-3.0-or-later
// Hashed context map: bucket look-up, run information and the six inputs per
// context.
#include "primitives/hashed_context_map.h"

#include <array>
#include <bit>
#include <cstring>

#include "kernels/kernel_forms.h"
#include "primitives/bit_history.h"
#include "primitives/logistic.h"

namespace vorlix {

namespace {

// Weight of the run input for a run count n: Log2Table[n + 1], times 8 for
// an even count (one run byte so far) and 4 for an odd one.
constexpr std::array<int16_t, 256> run_strength = [] {
    uint8_t log2[257] = {};
    fill_log2(log2, 257);
    std::array<int16_t, 256> w = {};
    for (int32_t n = 0; n < 256; ++n) w[n] = int16_t(log2[n + 1] << ((n & 1) ? 2 : 3));
    return w;
}();

// Entries of the kernel's per-context arrays: whole groups of eight.
size_t kernel_entries(int32_t contexts) { return size_t((contexts + 7) & ~7); }

}  // namespace

HashedContextMap::HashedContextMap(int64_t size_bytes, int32_t contexts, RandomSequence& random,
                                   int64_t input_bytes)
    : kernels_(&current_kernel_form()),
      random_(random),
      context_count_(contexts),
      bucket_count_(int32_t(size_bytes / 64)),
      bucket_mask_(uint32_t(bucket_count_) - 1),
      buckets_(bucket_count_),
      history_slot_(contexts),
      slot_start_(contexts),
      context_hash_(contexts),
      run_info_(contexts),
      state_maps_(new StateProbMap[size_t(contexts)]),
      run_word_(new uint32_t[kernel_entries(contexts)]()),
      coming_state_(new int32_t[kernel_entries(contexts)]()),
      coming_prob_(new uint16_t[kernel_entries(contexts)]()),
      input_tables_{logit_table.table.data(), bit_history_table[0], one_sided_states.data()} {
    // Each context and byte looks up buckets within 64 of each other: about
    // one small page.
    advise_huge_pages(buckets_.data(), int64_t(bucket_count_) * 64, input_bytes, int64_t(contexts) * 4096);
    uint8_t* first = buckets_[0].slot[0];
    for (int32_t i = 0; i < context_count_; ++i) {
        history_slot_[i] = first;
        slot_start_[i] = first;
        run_info_[i] = first + 3;
    }
}

HashedContextMap::~HashedContextMap() = default;

// The first check value equal to k, four at a time: a lane of x is zero
// where it matches, and the lowest flagged lane is the first zero one.
int32_t HashedContextMap::first_match(const Bucket& bk, uint16_t k) {
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t ones = 0x0001000100010001u, highs = 0x8000800080008000u;
    const uint64_t kk = k * ones;
    uint64_t lanes0_3, lanes3_6;
    memcpy(&lanes0_3, bk.check, 8);
    memcpy(&lanes3_6, bk.check + 3, 8);
    const uint64_t x0 = lanes0_3 ^ kk, x1 = lanes3_6 ^ kk;
    const uint64_t z0 = (x0 - ones) & ~x0 & highs, z1 = (x1 - ones) & ~x1 & highs;
    if (z0) return std::countr_zero(z0) >> 4;
    return z1 ? 3 + (std::countr_zero(z1) >> 4) : -1;
}

uint8_t* HashedContextMap::find_slot(uint32_t b, uint16_t k) {
    Bucket& bk = buckets_[b];
    touch_for_write(&bk.recency);
    const int32_t r = bk.recency;
    const int32_t m = r & 15, s = r >> 4;
    if (m < 7 && bk.check[m] == k) return bk.slot[m];
    const int32_t j = first_match(bk, k);
    if (j >= 0) {
        bk.recency = uint8_t((r << 4) | j);
        return bk.slot[j];
    }

    // None: claim the least experienced slot outside the two most recent
    // ones, the first of equals (its count times 8 plus its index is least).
    const uint32_t recent = (1u << m) | (1u << s);
    uint32_t best = ~0u;
    for (uint32_t j = 0; j < 7; ++j) {
        const uint32_t key = (uint32_t(bk.slot[j][0]) | ((recent >> j) & 1u) << 8) << 3 | j;
        best = key < best ? key : best;
    }
    const int32_t candidate = int32_t(best & 7);
    bk.recency = uint8_t(candidate | 0xF0);
    bk.check[candidate] = k;
    memset(bk.slot[candidate], 0, 7);
    return bk.slot[candidate];
}

// Before the first bit's look-ups change anything: a context whose first slot
// was completed exactly once will pre-fill two more buckets, so start loading
// them now rather than one after another.
void HashedContextMap::prefetch_prefills(int32_t contexts) {
    Bucket* const buckets = buckets_.data();
    for (int32_t i = 0; i < contexts; ++i) {
        const uint32_t h = context_hash_[i];
        const uint16_t k = uint16_t(h >> 16);
        Bucket& bk = buckets[(h + 1) & bucket_mask_];
        // The first look at a bucket of this byte: on a page not touched yet
        // it is a write fault, not a read fault followed by a write fault.
        touch_for_write(&bk.recency);
        const int32_t j = first_match(bk, k);
        if (j >= 0 && bk.slot[j][3] == 2) {
            const uint32_t c = bk.slot[j][4] + 256u;
            prefetch_line(buckets + ((h + (c >> 6)) & bucket_mask_));
            prefetch_line(buckets + ((h + (c >> 3)) & bucket_mask_));
        }
    }
}

template <int B, bool Known>
int32_t HashedContextMap::predict_bit(LogisticMixer& mixer, int32_t partial_byte, int32_t last_byte, int32_t bit,
                                      int32_t coming_byte) {
    const uint32_t mask = bucket_mask_;
    const int32_t contexts = contexts_set_;
    Bucket* const buckets = buckets_.data();
    uint8_t** const history_of = history_slot_.data();
    uint8_t** const slot_start_of = slot_start_.data();
    uint8_t** const run_info_of = run_info_.data();
    const uint32_t* const hash = context_hash_.data();
    StateProbMap* const maps = state_maps_.get();
    uint16_t* const coming_prob = coming_prob_.get();

    if (B == 0) prefetch_prefills(contexts);
    int16_t* const inputs = mixer.append_inputs(6 * contexts);
    const ContextInputBatch::Space space =
        batch_ ? batch_->add(contexts, maps, inputs) : ContextInputBatch::Space{run_word_.get(), coming_state_.get()};
    uint32_t* const run_word = space.run;
    int32_t* const coming = space.states;
    int32_t count = 0;

    // The buckets, in context order: every look-up and every random draw
    // depends on the ones before it.
    for (int32_t i = 0; i < contexts; ++i) {
        // In locals: the byte stores through them might alias the arrays.
        const uint32_t h = hash[i];
        uint8_t* history = history_of[i];
        uint8_t* slot_start = slot_start_of[i];
        uint8_t* run_info = run_info_of[i];

        // Record the bit just coded in the history it was predicted from.
        if (history) *history = next_state_random(*history, bit, random_);

        // Bit history for the coming bit.
        if (B >= 2 && run_info[0] == 0) {
            history = nullptr;
        } else if (B == 1 || B == 3 || B == 6) {
            history = slot_start + 1 + (partial_byte & 1);
        } else if (B == 4 || B == 7) {
            history = slot_start + 3 + (partial_byte & 3);
        } else {
            uint8_t* slot = find_slot((h + uint32_t(partial_byte)) & mask, uint16_t(h >> 16));
            slot_start = history = slot;
            if (B == 0) {
                // A context completed exactly once: pre-fill its later groups
                // with the one byte seen after it.
                if (slot[3] == 2) {
                    int32_t c = slot[4] + 256;
                    uint8_t* a = find_slot((h + uint32_t(c >> 6)) & mask, uint16_t(h >> 16));
                    int32_t b5 = (c >> 5) & 1, b4 = (c >> 4) & 1, b3 = (c >> 3) & 1;
                    a[0] = uint8_t(b5 + 1);
                    a[1 + b5] = uint8_t(b4 + 1);
                    a[3 + 2 * b5 + b4] = uint8_t(b3 + 1);
                    uint8_t* b = find_slot((h + uint32_t(c >> 3)) & mask, uint16_t(h >> 16));
                    int32_t b2 = (c >> 2) & 1, b1 = (c >> 1) & 1, b0 = c & 1;
                    b[0] = uint8_t(b2 + 1);
                    b[1 + b2] = uint8_t(b1 + 1);
                    b[3 + 2 * b2 + b1] = uint8_t(b0 + 1);
                    slot[6] = 0;
                }
                // Run update of the byte that just ended.
                uint8_t* run = run_info;
                if (run[0] == 0) {
                    run[0] = 2;
                    run[1] = uint8_t(last_byte);
                } else if (run[1] == last_byte) {
                    if (run[0] <= 253) run[0] = uint8_t(run[0] + 2);
                } else {
                    run[0] = 1;
                    run[1] = uint8_t(last_byte);
                }
                run_info = slot + 3;
            }
        }
        // The buckets of the later groups: where the coming byte is known,
        // the two it will use, from its first bit on; else, a bit ahead,
        // both the next group's can be once this bit is known.
        if (Known) {
            if (B == 0 && run_info[0] != 0) {
                prefetch_line(buckets + ((h + 4 + (uint32_t(coming_byte) >> 6)) & mask));
                prefetch_line(buckets + ((h + 32 + (uint32_t(coming_byte) >> 3)) & mask));
            }
        } else if ((B == 1 || B == 4) && run_info[0] != 0) {
            const uint32_t next = h + 2 * uint32_t(partial_byte);
            prefetch_line(buckets + (next & mask));
            prefetch_line(buckets + ((next + 1) & mask));
        }

        // Weight and byte of the run, and the coming state, read now: a
        // later context's look-up may claim or pre-fill this slot.
        run_word[i] = uint32_t(run_strength[run_info[0]]) | uint32_t(run_info[1]) << 16;
        const int32_t state = history ? *history : 0;
        coming[i] = state;
        count += state != 0;
        history_of[i] = history;
        if (B == 0 || B == 2 || B == 5) slot_start_of[i] = slot_start;
        if (B == 0) run_info_of[i] = run_info;
    }
    if (B == 7) contexts_set_ = 0;
    if (batch_) return count;

    // The state maps in a pass of their own: each reads only its own
    // table, so their loads overlap rather than wait behind the buckets.
    for (int32_t i = 0; i < contexts; ++i) coming_prob[i] = maps[i].predict(coming[i], bit);

    // The inputs from each run, state and probability.
    kernels_->context_inputs(run_word, coming, coming_prob, contexts, partial_byte, B, &input_tables_, inputs);
    return count;
}

int32_t HashedContextMap::predict_into(LogisticMixer& mixer, int32_t partial_byte, int32_t bit_index,
                                       int32_t last_byte, int32_t bit, int32_t coming_byte) {
    const bool known = coming_byte >= 0;
    switch (bit_index) {
        case 0:
            return known ? predict_bit<0, true>(mixer, partial_byte, last_byte, bit, coming_byte)
                         : predict_bit<0, false>(mixer, partial_byte, last_byte, bit, coming_byte);
        case 1:
            return known ? predict_bit<1, true>(mixer, partial_byte, last_byte, bit, coming_byte)
                         : predict_bit<1, false>(mixer, partial_byte, last_byte, bit, coming_byte);
        case 2: return predict_bit<2, false>(mixer, partial_byte, last_byte, bit, coming_byte);
        case 3: return predict_bit<3, false>(mixer, partial_byte, last_byte, bit, coming_byte);
        case 4:
            return known ? predict_bit<4, true>(mixer, partial_byte, last_byte, bit, coming_byte)
                         : predict_bit<4, false>(mixer, partial_byte, last_byte, bit, coming_byte);
        case 5: return predict_bit<5, false>(mixer, partial_byte, last_byte, bit, coming_byte);
        case 6: return predict_bit<6, false>(mixer, partial_byte, last_byte, bit, coming_byte);
        default: return predict_bit<7, false>(mixer, partial_byte, last_byte, bit, coming_byte);
    }
}

}  // namespace vorlix
