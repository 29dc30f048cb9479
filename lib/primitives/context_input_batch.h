// SPDX-License-Identifier: LGPL-3.0-or-later
// The context inputs of several hashed context maps in one bit, made
// together: the maps leave their contexts' runs and states in one buffer,
// then one pass trains and reads all their state maps and one kernel call
// per run of adjacent mixer inputs makes the inputs.
#pragma once
#include <cassert>
#include <cstdint>
#include <memory>

#include "kernels/kernel_forms.h"
#include "primitives/state_prob_map.h"

namespace vorlix {

class ContextInputBatch {
public:
    // Room for `contexts` contexts per bit. The batch runs the kernel form of
    // the resources current when it is made.
    explicit ContextInputBatch(int32_t contexts);
    ContextInputBatch(const ContextInputBatch&) = delete;
    ContextInputBatch& operator=(const ContextInputBatch&) = delete;

    // Where a map leaves the run words and coming states of its n contexts.
    struct Space {
        uint32_t* run;
        int32_t* states;
    };
    // Takes the next n contexts of this bit, whose state maps are maps[0..n)
    // and whose 6n inputs go to out (slots the mixer already gave).
    Space add(int32_t n, StateProbMap* maps, int16_t* out) {
        assert(used_ + n <= capacity_ && part_count_ < capacity_);
        parts_[part_count_++] = {maps, n};
        Run& last = runs_[run_count_ > 0 ? run_count_ - 1 : 0];
        if (run_count_ > 0 && last.out + 6 * last.n == out)
            last.n += n;
        else
            runs_[run_count_++] = {used_, n, out};
        const Space space = {run_.get() + used_, states_.get() + used_};
        used_ += n;
        return space;
    }
    // Trains every state map taken with `bit` (the bit just coded) and reads
    // it for its coming state, writes every input for the coming bit
    // (partial_byte, bit_index) and empties the batch.
    void finish(int32_t partial_byte, int32_t bit_index, int32_t bit);

private:
    struct Part {
        StateProbMap* maps;
        int32_t n;
    };
    struct Run {
        int32_t first, n;
        int16_t* out;
    };

    const KernelForm* kernels_;
    ContextInputTables tables_;
    [[maybe_unused]] int32_t capacity_;  // for the debug builds' check
    int32_t used_ = 0, part_count_ = 0, run_count_ = 0;
    // Per context (room for a whole group of sixteen more, which the kernels
    // may read past a run's end): run word, coming state and its probability.
    std::unique_ptr<uint32_t[]> run_;
    std::unique_ptr<int32_t[]> states_;
    std::unique_ptr<uint16_t[]> probs_;
    std::unique_ptr<Part[]> parts_;
    std::unique_ptr<Run[]> runs_;
};

}  // namespace vorlix
