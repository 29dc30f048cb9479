// SPDX-License-Identifier: LGPL-3.0-or-later
// Temporary files, byte buffers and captured console output for the segment
// and coder tests.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// An anonymous stream holding `data`, positioned at its start.
inline FILE* stream_with(const Bytes& data) {
    FILE* f = tmpfile();
    if (!f) abort();
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    rewind(f);
    return f;
}

// Everything in `f`, from its start; leaves it at its end.
inline Bytes contents(FILE* f) {
    fflush(f);
    rewind(f);
    Bytes out;
    for (int c; (c = getc(f)) != EOF;) out.push_back(uint8_t(c));
    return out;
}

inline Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A fresh directory under /tmp, removed with its files at the end.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        char pattern[] = "/tmp/vorlix-test-XXXXXX";
        if (!mkdtemp(pattern)) abort();
        path = pattern;
    }
    ~ScratchDir() {
        std::string cmd = "rm -rf '" + path + "'";
        if (system(cmd.c_str()) != 0) perror("rm");
    }
    std::string file(const std::string& name, const Bytes& data) const {
        std::string p = path + "/" + name;
        FILE* f = fopen(p.c_str(), "wb");
        if (!f) abort();
        if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
        fclose(f);
        return p;
    }
};

// Redirects standard output into a temporary file until `text` is called.
class StdoutCapture {
public:
    StdoutCapture() {
        fflush(stdout);
        file_ = tmpfile();
        saved_ = dup(1);
        dup2(fileno(file_), 1);
    }
    ~StdoutCapture() { restore(); }
    std::string text() {
        restore();
        std::string s;
        rewind(file_);
        for (int c; (c = getc(file_)) != EOF;) s.push_back(char(c));
        return s;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
    }
    FILE* file_;
    int saved_;
};

// One segment of a segment stream: kind, length and, for x86 segments, the
// two fields of the x86 header.
struct SegmentHeader {
    int kind;
    uint32_t length;
    uint32_t x86_length = 0, x86_begin = 0;
};

inline uint32_t be32_at(const Bytes& b, size_t k) {
    return uint32_t(b[k]) << 24 | uint32_t(b[k + 1]) << 16 | uint32_t(b[k + 2]) << 8 | b[k + 3];
}

// Walks the headers of a segment stream; `complete` is cleared when the last
// segment runs past the end.
inline std::vector<SegmentHeader> parse_segments(const Bytes& stream, bool* complete) {
    std::vector<SegmentHeader> out;
    size_t at = 0;
    *complete = true;
    while (at < stream.size()) {
        if (at + 5 > stream.size()) break;
        SegmentHeader s{stream[at], be32_at(stream, at + 1)};
        at += 5;
        if (s.kind == 2) {
            if (at + 8 > stream.size()) break;
            s.x86_length = be32_at(stream, at);
            s.x86_begin = be32_at(stream, at + 4);
            at += 8;
        }
        at += s.length;
        out.push_back(s);
    }
    if (at != stream.size()) *complete = false;
    return out;
}
