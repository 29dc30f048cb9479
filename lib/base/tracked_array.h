// SPDX-License-Identifier: LGPL-3.0-or-later
// Memory-accounted arrays and strings, counted in the memory of the coding
// that created them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/coding_resources.h"

namespace vorlix {

[[noreturn]] void throw_out_of_memory();

// Array of plain values, zero-filled, counted in the memory of the resources
// current when it was created (and released to them, on any thread). With an
// alignment A (a power of two) the block is A bytes larger and the data
// start at the first multiple of A strictly inside it.
template <class T, int A = 0>
class TrackedArray {
public:
    explicit TrackedArray(int32_t n = 0) : owner_(&current_resources()) { create(n); }
    ~TrackedArray() { destroy(); }
    TrackedArray(const TrackedArray&) = delete;
    TrackedArray& operator=(const TrackedArray&) = delete;

    int32_t size() const { return size_; }
    int32_t capacity() const { return capacity_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](int64_t i) { return data_[i]; }
    const T& operator[](int64_t i) const { return data_[i]; }

    // Grows the block, or only sets size_ when the capacity suffices
    // (shrinking never frees). Only for unaligned arrays. The new block is
    // noted before the old one is released, so the peak holds both.
    void resize(int32_t n) {
        static_assert(A == 0, "aligned arrays are not resized");
        if (capacity_ >= n) {
            size_ = n;
            return;
        }
        const int64_t bytes = int64_t(n) * int64_t(sizeof(T));
        owner_->memory.note_alloc(bytes);
        char* block = static_cast<char*>(owner_->allocate_zeroed(size_t(bytes)));
        if (!block) throw_out_of_memory();
        // Elements past the old size are not carried over.
        if (raw_) {
            std::memcpy(block, raw_, size_t(size_ < n ? size_ : n) * sizeof(T));
            owner_->memory.note_release(int64_t(size_) * int64_t(sizeof(T)));
            owner_->release(raw_, size_t(capacity_) * sizeof(T));
        }
        raw_ = block;
        data_ = reinterpret_cast<T*>(block);
        size_ = capacity_ = n;
    }
    // Doubles the capacity when full, up to the largest count an int32_t
    // holds; past that it is out of memory.
    void push_back(const T& x) {
        if (size_ == capacity_) {
            const int32_t old = size_;
            if (old == INT32_MAX) throw_out_of_memory();
            grow_to(old > INT32_MAX / 2 ? INT32_MAX : old * 2 > 1 ? old * 2 : 1);
        }
        data_[size_++] = x;
    }
    // Makes room for n elements in all, keeping the size.
    void grow_to(int32_t n) {
        const int32_t old = size_;
        resize(n);
        size_ = old;
    }
    void pop_back() {
        if (size_ > 0) --size_;
    }
    // Repeats the first n elements (0 < n <= size) over the whole array, in
    // blocks that double: the way tables start with one row in every place.
    void repeat_prefix(int64_t n) {
        const int64_t total = size_;
        for (int64_t done = n; done < total; done *= 2) {
            const int64_t k = done < total - done ? done : total - done;
            std::memcpy(data_ + done, data_, size_t(k) * sizeof(T));
        }
    }

private:
    void create(int32_t n) {
        if (n <= 0) return;
        const int64_t bytes = int64_t(n) * int64_t(sizeof(T)) + A;
        owner_->memory.note_alloc(bytes);
        raw_ = static_cast<char*>(owner_->allocate_zeroed(size_t(bytes)));
        if (!raw_) throw_out_of_memory();
        if (A == 0) {
            data_ = reinterpret_cast<T*>(raw_);
        } else {
            // Rounded down to a multiple of A, then advanced by A: always
            // inside the block.
            const uintptr_t p = reinterpret_cast<uintptr_t>(raw_);
            data_ = reinterpret_cast<T*>((p & ~uintptr_t(A - 1)) + A);
        }
        size_ = capacity_ = n;
    }
    void destroy() {
        if (raw_) {
            // The release follows the element count in use, not the
            // capacity: an array shrunk by resize releases less than it noted.
            owner_->memory.note_release(int64_t(size_) * int64_t(sizeof(T)) + A);
            owner_->release(raw_, size_t(capacity_) * sizeof(T) + A);
        }
        raw_ = nullptr;
        data_ = nullptr;
    }

    CodingResources* owner_;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    char* raw_ = nullptr;
    T* data_ = nullptr;
};

// Array of characters that always ends in a zero terminator.
class TrackedString : public TrackedArray<char> {
public:
    explicit TrackedString(const char* text = "") : TrackedArray<char>(1) {
        pop_back();
        for (const char* s = text; *s; ++s) push_back(*s);
        push_back(0);
    }
    void append(const char* text) {
        pop_back();
        for (const char* s = text; *s; ++s) push_back(*s);
        push_back(0);
    }
    // Replaces the text (the capacity is kept).
    void assign(const char* text) {
        resize(1);
        data()[0] = 0;
        append(text);
    }
    // Keeps the first `length` characters (at most the present length).
    void truncate(int32_t length) {
        if (length >= this->length()) return;
        resize(length + 1);
        data()[length] = 0;
    }
    const char* c_str() const { return data(); }
    char* c_str() { return data(); }
    int32_t length() const { return size() - 1; }
};

}  // namespace vorlix
