// SPDX-License-Identifier: LGPL-3.0-or-later
// The program's arrays and strings: standard containers with the int32_t
// sizes and indexes its loops use, and a string whose bytes it may change in
// place (name lists are cut into names where they stand).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vorlix {

// n value-initialised (zero) elements at first.
template <class T>
class Array {
public:
    explicit Array(int32_t n = 0) : items_(size_t(n > 0 ? n : 0)) {}

    int32_t size() const { return int32_t(items_.size()); }
    T* data() { return items_.data(); }
    const T* data() const { return items_.data(); }
    T& operator[](int64_t i) { return items_[size_t(i)]; }
    const T& operator[](int64_t i) const { return items_[size_t(i)]; }
    void resize(int32_t n) { items_.resize(size_t(n > 0 ? n : 0)); }
    void push_back(const T& x) { items_.push_back(x); }
    void pop_back() {
        if (!items_.empty()) items_.pop_back();
    }

private:
    std::vector<T> items_;
};

class String {
public:
    explicit String(const char* text = "") : text_(text) {}

    int32_t length() const { return int32_t(text_.size()); }
    char* c_str() { return text_.data(); }
    const char* c_str() const { return text_.c_str(); }
    char& operator[](int64_t i) { return text_[size_t(i)]; }
    char operator[](int64_t i) const { return text_[size_t(i)]; }
    void append(const char* text) { text_ += text; }
    void append(const char* bytes, int32_t n) { text_.append(bytes, size_t(n)); }
    void assign(const char* text) { text_ = text; }
    // Keeps the first n characters.
    void truncate(int32_t n) { text_.resize(size_t(n)); }

private:
    std::string text_;
};

}  // namespace vorlix
