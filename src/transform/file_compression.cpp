// Per-file compression: blocks cut into segments, verified by decoding them
// again, and stored as one plain segment when the check fails.
#include <cstdio>

#include "base/failure.h"
#include "base/printable_name.h"
#include "transform/coding_session.h"
#include "transform/progress.h"
#include "transform/segment_stream.h"

namespace {

// 4 MiB shifted left by the level; level 9 would be 2^31 and is capped.
int32_t block_size(int32_t level) { return level >= 9 ? 0x7FFFFFFF : int32_t(0x400000) << level; }

// Hands out the bytes of a stream one by one from pieces of 64 KiB, and
// counts them, so that the stream can be left where byte-wise reading would
// have left it.
struct ChunkReader {
    FILE* file;
    int64_t taken = 0;
    size_t pos = 0, len = 0;
    uint8_t buf[65536];

    explicit ChunkReader(FILE* f) : file(f) {}
    int next() {
        if (pos == len) {
            pos = 0;
            len = fread(buf, 1, sizeof buf, file);
            if (len == 0) return EOF;
        }
        ++taken;
        return buf[pos++];
    }
    // Puts the stream just after the bytes handed out since `start`.
    void settle(long start) { fseek(file, start + long(taken), SEEK_SET); }
};

[[noreturn]] void fail_temporary_stream(FILE* tmp) {
    perror("tmpfile");
    if (tmp) fclose(tmp);
    fail("");
}

}  // namespace

int64_t compress_file(const char* path, int64_t size, CodingSession& session) {
    ArithmeticCoder& coder = session.coder;
    FILE* input = fopen(path, "rb");
    if (!input) {
        print_system_error(path);
        fail("");
    }
    const long archive_start = ftell(coder.archive);
    printf("%s %ld -> ", printable_name(path).c_str(), long(size));

    const int32_t block = block_size(session.level);
    int64_t remaining = size;
    int64_t done = 0;  // file bytes in earlier blocks
    // Where the input ended before `size` bytes, if it did.
    int64_t ended_at = -1;
    while (remaining > 0 && ended_at < 0) {
        const int32_t n = int32_t(remaining < block ? remaining : block);
        FILE* tmp = tmpfile();
        if (!tmp) fail_temporary_stream(nullptr);

        const long block_start = ftell(input);
        write_segments(input, tmp, n);
        // A short write (full disk) must not pass for a verified block.
        if (fflush(tmp) != 0 || ferror(tmp)) fail_temporary_stream(tmp);
        rewind(tmp);
        coder.verify_source = tmp;
        fseek(input, block_start, SEEK_SET);

        bool failed = false;
        int64_t fail_at = 0;
        int32_t c = 0, d = 0;
        {
            ChunkReader file(input);
            for (int32_t k = 0; k < n; ++k) {
                d = session.next_file_byte();
                c = file.next();
                if (c == EOF || c != d) {
                    failed = true;
                    fail_at = k;
                    break;
                }
            }
            file.settle(block_start);
        }
        if (!failed && getc(tmp) != EOF) {
            failed = true;
            fail_at = n;
        }

        int64_t p = done;
        if (c == EOF) {
            ended_at = done + fail_at;
        } else if (!failed) {
            rewind(tmp);
            ChunkReader segments(tmp);
            for (int b; (b = segments.next()) != EOF;) {
                show_progress(p);
                ++p;
                coder.encode_byte(b);
            }
        } else {
            end_progress_field();
            printf("Transform fails at %ld, input=%d decoded=%d, skipping...\n", long(done + fail_at), c, d);
            coder.encode_byte(0);
            coder.encode_byte(n >> 24);
            coder.encode_byte(n >> 16);
            coder.encode_byte(n >> 8);
            coder.encode_byte(n);
            fseek(input, block_start, SEEK_SET);
            ChunkReader file(input);
            for (int32_t k = 0; k < n && ended_at < 0; ++k) {
                show_progress(p);
                const int b = file.next();
                if (b == EOF) ended_at = done + k;
                coder.encode_byte(b);
                ++p;
            }
            file.settle(block_start);
        }
        fclose(tmp);
        coder.verify_source = nullptr;
        remaining -= n;
        done += block;
    }
    // Its `size` bytes must have been all that the file held.
    const int64_t delivered = ended_at >= 0 ? ended_at : getc(input) == EOF ? size : size + 1;
    fclose(input);
    end_progress_field();
    if (delivered != size) {
        printf("not archived\n");
        return delivered;
    }
    printf("%-12ld\n", ftell(coder.archive) - archive_start);
    return delivered;
}
