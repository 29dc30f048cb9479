// Hashed context map: bucket look-up, run information and the six inputs per
// context.
#include "primitives/hashed_context_map.h"

#include "primitives/bit_history.h"
#include "primitives/logistic.h"

// Turns each set context into six mixer inputs per bit, using bit histories and run records kept
// in hashed buckets. A byte is split into groups starting at bits 0, 2 and 5: predict_into calls
// find_slot there and otherwise steps within the slot it found. Training goes through pointers
// kept from the previous call, so calls must follow the coded bits in order.
HashedContextMap::HashedContextMap(int64_t size_bytes, int32_t contexts)
    : context_count_(contexts),
      bucket_count_(int32_t(size_bytes / 64)),
      buckets_(bucket_count_),
      history_slot_(contexts),
      slot_start_(contexts),
      context_hash_(contexts),
      run_info_(contexts),
      state_maps_(new StateProbMap[size_t(contexts)]) {
    // Gives the first call real memory for its history and run updates, which come before any slot
    // of its own is found.
    uint8_t* first = buckets_[0].slot[0];
    for (int32_t i = 0; i < context_count_; ++i) {
        history_slot_[i] = first;
        slot_start_[i] = first;
        run_info_[i] = first + 3;
    }
}

HashedContextMap::~HashedContextMap() = default;

// The low nibble of recency names the slot used last, the high nibble the one before. A miss
// spares both and replaces the slot with the lowest first state among the others, the lower index
// on a tie.
uint8_t* HashedContextMap::find_slot(uint32_t b, uint16_t k) {
    Bucket& bk = buckets_[b];
    int32_t r = bk.recency;
    int32_t m = r & 15, s = r >> 4;
    if (m < 7 && bk.check[m] == k) return bk.slot[m];
    int32_t candidate = 0;
    int32_t lowest = 65535;
    for (int32_t j = 0; j < 7; ++j) {
        if (bk.check[j] == k) {
            bk.recency = uint8_t((r << 4) | j);
            return bk.slot[j];
        }
        if (j != m && j != s && bk.slot[j][0] < lowest) {
            lowest = bk.slot[j][0];
            candidate = j;
        }
    }
    // High nibble 15 matches no slot, so after a miss only the new slot is protected.
    bk.recency = uint8_t(candidate | 0xF0);
    bk.check[candidate] = k;
    for (int32_t x = 0; x < 7; ++x) bk.slot[candidate][x] = 0;
    return bk.slot[candidate];
}

int32_t HashedContextMap::predict_into(LogisticMixer& mixer, int32_t partial_byte, int32_t bit_index,
                                       int32_t last_byte, int32_t bit) {
    // Selects buckets correctly only if their count is a power of two, such as 2048 from 128 KiB.
    const uint32_t mask = uint32_t(bucket_count_) - 1;
    int32_t count = 0;
    for (int32_t i = 0; i < contexts_set_; ++i) {
        const uint32_t h = context_hash_[i];
        const uint16_t k = uint16_t(h >> 16);

        // Record the bit just coded in the history it was predicted from.
        if (history_slot_[i]) *history_slot_[i] = next_state_random(*history_slot_[i], bit);

        // Bit history for the coming bit.
        if (bit_index >= 2 && run_info_[i][0] == 0) {
            // Run count 0 means no byte was completed in this context before, so its later bits
            // use state 0 and take up no slots.
            history_slot_[i] = nullptr;
        } else if (bit_index == 1 || bit_index == 3 || bit_index == 6) {
            // Bytes 1 and 2 hold the group's second history, chosen by the bit before it; bytes 3
            // to 6 hold the third, chosen by two bits. In the bit 0 group, bytes 3 and 4 hold the
            // run count and run byte instead.
            history_slot_[i] = slot_start_[i] + 1 + (partial_byte & 1);
        } else if (bit_index == 4 || bit_index == 7) {
            history_slot_[i] = slot_start_[i] + 3 + (partial_byte & 3);
        } else {
            uint8_t* slot = find_slot((h + uint32_t(partial_byte)) & mask, k);
            slot_start_[i] = history_slot_[i] = slot;
            if (bit_index == 0) {
                // A context completed exactly once: pre-fill its later groups
                // with the one byte seen after it.
                if (slot[3] == 2) {
                    // For byte 0x65, c is 357: the groups lie at c >> 6 = 5 and c >> 3 = 44,
                    // giving a[0] = 2, a[2] = 1, a[5] = 1 and b[0] = 2, b[2] = 1, b[5] = 2.
                    int32_t c = slot[4] + 256;
                    uint8_t* a = find_slot((h + uint32_t(c >> 6)) & mask, k);
                    int32_t b5 = (c >> 5) & 1, b4 = (c >> 4) & 1, b3 = (c >> 3) & 1;
                    a[0] = uint8_t(b5 + 1);
                    a[1 + b5] = uint8_t(b4 + 1);
                    a[3 + 2 * b5 + b4] = uint8_t(b3 + 1);
                    uint8_t* b = find_slot((h + uint32_t(c >> 3)) & mask, k);
                    int32_t b2 = (c >> 2) & 1, b1 = (c >> 1) & 1, b0 = c & 1;
                    b[0] = uint8_t(b2 + 1);
                    b[1 + b2] = uint8_t(b1 + 1);
                    b[3 + 2 * b2 + b1] = uint8_t(b0 + 1);
                    slot[6] = 0;
                }
                // Run update of the byte that just ended.
                uint8_t* run = run_info_[i];
                // run still belongs to the ended byte's context, so this must precede the
                // repointing below. Counts grow by 2; an odd count marks a context whose byte has
                // changed.
                if (run[0] == 0) {
                    run[0] = 2;
                    run[1] = uint8_t(last_byte);
                } else if (run[1] == last_byte) {
                    // Stops at 254 or 255, which keeps the parity and avoids wrapping to 0.
                    if (run[0] <= 253) run[0] = uint8_t(run[0] + 2);
                } else {
                    run[0] = 1;
                    run[1] = uint8_t(last_byte);
                }
                run_info_[i] = slot + 3;
            }
        }

        // Run input: the bit the run byte predicts, while it agrees so far.
        int32_t n = run_info_[i][0];
        int32_t v = run_info_[i][1];
        if (((v + 256) >> (8 - bit_index)) == partial_byte) {
            int32_t b = (v >> (7 - bit_index)) & 1;
            mixer.add_input((2 * b - 1) * (log2_table[n + 1] << ((n & 1) ? 2 : 3)));
        } else {
            // Keeps six inputs per context, so later inputs stay on their own weights.
            mixer.add_input(0);
        }

        // State inputs.
        int32_t s = history_slot_[i] ? *history_slot_[i] : 0;
        int32_t p = state_maps_[i].predict(s, bit);
        int32_t q = p >> 4;
        int32_t hq = q >> 4;
        int32_t st = logit(q) >> 2;
        int32_t z = state_zeros(uint8_t(s)) == 0;
        int32_t o = state_ones(uint8_t(s)) == 0;
        mixer.add_input(st);
        mixer.add_input(2 * hq - 255);
        mixer.add_input(st * (z - o));
        // With only ones seen and hq = 192, this adds 192 and the next line -63; with both bits
        // seen, both add 0.
        mixer.add_input((z ? hq : 0) - (o ? 255 - hq : 0));
        mixer.add_input((o ? hq : 0) - (z ? 255 - hq : 0));
        if (s != 0) ++count;
    }
    if (bit_index == 7) contexts_set_ = 0;
    return count;
}
