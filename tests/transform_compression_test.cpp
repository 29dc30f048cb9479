// SPDX-License-Identifier: LGPL-3.0-or-later
// Per-file compression in verified blocks, the fallback to a plain segment,
// and decoding the segment stream back to file bytes (store mode).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <random>

#include "base/failure.h"
#include "driver/coding_options.h"
#include "driver/compress_file.h"
#include "driver/run_end.h"
#include "transform/coding_session.h"
#include "transform/file_compression.h"
#include "transform_test_support.h"

using namespace vorlix;

namespace {

// Codes `size` bytes of the file at `path` as the session's next entry;
// returns how many the file delivered.
int64_t code_file(const std::string& path, int64_t size, CodingSession& session) {
    FILE* input = fopen(path.c_str(), "rb");
    EXPECT_NE(input, nullptr) << path;
    const int64_t delivered = compress_entry(input, size, session);
    fclose(input);
    return delivered;
}

// A writer at `level` of one entry of `size` bytes into `archive`, with the
// program's options.
vorlix_writer* one_entry_writer(int level, int64_t size, FILE* archive) {
    const vorlix_entry entry = {"file", uint64_t(size)};
    const vorlix_options options = coding_options();
    vorlix_writer* writer = nullptr;
    EXPECT_EQ(vorlix_writer_create_file(&writer, level, &entry, 1, archive, &options), VORLIX_OK);
    return writer;
}

// The fallback's line as the program prints it, and "progress N" lines.
void print_fallback(void*, const Event& event) {
    if (event.kind == EventKind::TransformFallback)
        printf("Transform fails at %ld, input=%d decoded=%d, skipping...\n", long(event.at), event.input,
               event.decoded);
    if (event.kind == EventKind::Progress) printf("progress %ld\n", long(event.at));
}

// Level 0: the coded stream is the segment stream itself.
class SegmentStream : public ::testing::Test {
protected:
    ScratchDir dir;
};

// Compresses the files (path, recorded size) into one archive that already
// holds a few header bytes; returns the archive and the events printed.
// `prepare` sees the session before the first file.
std::pair<Bytes, std::string> compress(const std::vector<std::pair<std::string, int64_t>>& files,
                                       const Bytes& before = bytes_of("HDR\x1a"),
                                       void (*prepare)(CodingSession&) = nullptr) {
    FILE* archive = stream_with(before);
    fseek(archive, 0, SEEK_END);
    StdoutCapture out;
    {
        CodingSession session(0, CoderMode::Compress, archive);
        current_resources().events = {print_fallback, nullptr};
        if (prepare) prepare(session);
        for (const auto& [path, size] : files) code_file(path, size, session);
        session.coder.flush();
    }
    std::string console = out.text();
    Bytes all = contents(archive);
    fclose(archive);
    return {Bytes(all.begin() + long(before.size()), all.end()), console};
}

// Decodes files of the given sizes from a stored segment stream.
std::vector<Bytes> extract(const Bytes& stream, const std::vector<int64_t>& sizes) {
    FILE* archive = stream_with(stream);
    CodingSession session(0, CoderMode::Decompress, archive);
    std::vector<Bytes> files;
    for (int64_t n : sizes) {
        Bytes f;
        for (int64_t k = 0; k < n; ++k) f.push_back(uint8_t(session.next_file_byte()));
        files.push_back(f);
    }
    EXPECT_TRUE(session.coder.stored.at_end()) << "stream not used up";
    fclose(archive);
    return files;
}

Bytes letters(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (uint8_t& b : out) b = uint8_t('a' + rng() % 26);
    return out;
}

Bytes read_file(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return {};
    Bytes b = contents(f);
    fclose(f);
    return b;
}

TEST_F(SegmentStream, PlainTextIsOneSegmentAndTheArchiveGrowsByItsStream) {
    Bytes text = bytes_of(std::string(100, 'x'));
    for (size_t k = 0; k < text.size(); ++k) text[k] = uint8_t("plain text, "[k % 12]);
    std::string path = dir.file("t.txt", text);
    auto [stream, console] = compress({{path, 100}});
    EXPECT_EQ(stream, concat({{0x00, 0x00, 0x00, 0x00, 0x64}, text}));
    EXPECT_EQ(console, "");
}

TEST_F(SegmentStream, EmptyFileAddsNothing) {
    std::string path = dir.file("empty", {});
    auto [stream, console] = compress({{path, 0}});
    EXPECT_TRUE(stream.empty());
    EXPECT_EQ(console, "");
}

TEST_F(SegmentStream, TenMiBFormsThreeBlocksEachStartingPlain) {
    Bytes data = letters(10 << 20, 7);
    std::string path = dir.file("big", data);
    auto [stream, console] = compress({{path, int64_t(data.size())}});
    const uint32_t sizes[] = {4 << 20, 4 << 20, 2 << 20};
    size_t at = 0, from = 0;
    for (uint32_t n : sizes) {
        ASSERT_LE(at + 5 + n, stream.size());
        EXPECT_EQ(Bytes(stream.begin() + long(at), stream.begin() + long(at) + 5),
                  (Bytes{0, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}));
        EXPECT_TRUE(std::equal(data.begin() + long(from), data.begin() + long(from + n), stream.begin() + long(at + 5)));
        at += 5 + n;
        from += n;
    }
    EXPECT_EQ(at, stream.size());
    // Progress counts stream bytes from each block's file offset.
    EXPECT_NE(console.find("progress 4194304\n"), std::string::npos) << console;
    EXPECT_NE(console.find("progress 8388608\n"), std::string::npos) << console;
}

// A block in memory ends where the file does or where the next begins: a
// file of exactly one block, and one byte more, whose block boundary falls
// inside a call (its operand in the next block is left alone).
TEST_F(SegmentStream, FilesOfABlockAndOneByteMoreCutAtTheBlockEdge) {
    const int32_t block = 4 << 20;
    for (const int32_t size : {block, block + 1, block + 3}) {
        SCOPED_TRACE(size);
        Bytes data = letters(size_t(size), 11);
        data[size_t(block) - 2] = 0xE8;
        std::string path = dir.file("edge", data);
        auto [stream, console] = compress({{path, size}});
        EXPECT_EQ(console.find("Transform fails"), std::string::npos) << console;
        bool complete = false;
        std::vector<SegmentHeader> segs = parse_segments(stream, &complete);
        EXPECT_TRUE(complete);
        ASSERT_EQ(segs.size(), size == block ? 1u : 2u);
        EXPECT_EQ(segs[0].length, uint32_t(block));
        if (size > block) {
            EXPECT_EQ(segs[1].length, uint32_t(size - block));
        }
        EXPECT_EQ(extract(stream, {size})[0], data);
    }
}

TEST_F(SegmentStream, MixedFilesRoundTripThroughTheDecoders) {
    std::string elf_path = std::string(VORLIX_SOURCE_DIR) + "/tests/fixtures/golden/true.elf";
    Bytes elf = read_file(elf_path);
    ASSERT_FALSE(elf.empty());
    Bytes image = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x0B,
                   0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01,
                   0x00, 0x00, 0x3F, 0x00, 0xA5, 0xFF, 0x00, 0x5A, 0xFF, 0xD9};
    Bytes embedded = concat({letters(500, 1), image, elf, letters(300, 2)});
    std::vector<std::pair<std::string, int64_t>> files = {
        {elf_path, int64_t(elf.size())},
        {dir.file("embedded", embedded), int64_t(embedded.size())},
        {dir.file("small", {0xE8, 0x00}), 2},
    };
    auto [stream, console] = compress(files);
    EXPECT_EQ(console.find("Transform fails"), std::string::npos) << console;
    bool complete = false;
    std::vector<SegmentHeader> segs = parse_segments(stream, &complete);
    EXPECT_TRUE(complete);
    int kinds[3] = {};
    for (const SegmentHeader& h : segs) kinds[h.kind]++;
    EXPECT_GE(kinds[1], 1) << "the embedded image was not found";
    EXPECT_GE(kinds[2], 2) << "code was not found in both files";
    // An x86 segment of L bytes takes L + 13 stream bytes.
    EXPECT_EQ(stream.size(), elf.size() + embedded.size() + 2 + 5 * segs.size() + 8 * size_t(kinds[2]));
    std::vector<Bytes> back = extract(stream, {int64_t(elf.size()), int64_t(embedded.size()), 2});
    EXPECT_EQ(back[0], elf);
    EXPECT_EQ(back[1], embedded);
    EXPECT_EQ(back[2], (Bytes{0xE8, 0x00}));
}

// A file whose content is not its recorded size (it shrank or grew since it
// was measured, or it is a pseudo-file whose size is not its length): the
// coding returns how many bytes it delivered (size + 1 for more), and so
// does the writer, whose entry's line ends in "not archived". Where the
// content ended early nothing is coded for the block it ended in: no 0xFF
// padding stands for missing bytes.
TEST_F(SegmentStream, ContentThatIsNotItsRecordedSizeIsReported) {
    const int64_t block = 4 << 20;
    const struct {
        int64_t actual, recorded, delivered;
    } cases[] = {
        {60, 100, 60},  {block + 1000, 5 << 20, block + 1000}, {0, 4096, 0},
        {100, 60, 61},  {10, 0, 1},                            {100, 100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.actual) + " bytes recorded as " + std::to_string(c.recorded));
        std::string path = dir.file("file", letters(size_t(c.actual), 3));
        FILE* archive = tmpfile();
        int64_t delivered = -1;
        {
            CodingSession session(0, CoderMode::Compress, archive);
            delivered = code_file(path, c.recorded, session);
        }
        EXPECT_EQ(delivered, c.delivered);
        if (c.delivered < c.recorded) {
            // Only the blocks before the one that ended early, each with its header.
            EXPECT_EQ(contents(archive).size(), size_t(c.delivered / block * (block + 5)));
        }
        fclose(archive);
        FILE* through_writer = tmpfile();
        vorlix_writer* writer = one_entry_writer(0, c.recorded, through_writer);
        StdoutCapture out;
        const FileCoding coding = compress_file(path.c_str(), c.recorded, writer);
        const std::string console = out.text();
        EXPECT_EQ(coding.delivered, c.delivered);
        EXPECT_EQ(console.ends_with("not archived\n"), c.delivered != c.recorded) << console;
        vorlix_writer_free(writer);
        fclose(through_writer);
    }
}

// A decoder left inside a segment by an earlier failed block decodes the
// next block's stream as raw bytes; even when those match the file, the
// unread rest of the stream fails the check.
TEST_F(SegmentStream, StreamLongerThanTheBlockFailsTheCheck) {
    Bytes period = {0x00, 0x00, 0x00, 0x00, 0x14};
    Bytes data = concat({period, period, period, period});
    std::string path = dir.file("periodic", data);
    auto leave_inside_a_segment = [](CodingSession& session) {
        const Bytes stale = {0x00, 0x00, 0x00, 0x03, 0xE8, 0xAA};
        ByteReader source(stale.data(), stale.size());
        session.coder.verify_source = &source;
        EXPECT_EQ(session.next_file_byte(), 0xAA);  // 999 bytes of the segment remain
        session.coder.verify_source = nullptr;
    };
    auto [stream, console] = compress({{path, 20}}, bytes_of("HDR\x1a"), leave_inside_a_segment);
    EXPECT_NE(console.find("Transform fails at 20, input=20 decoded=20, skipping...\n"), std::string::npos)
        << console;
    EXPECT_EQ(stream, concat({period, data}));
    EXPECT_EQ(extract(stream, {20})[0], data);
}

// A failed check leaves the decoder just past the byte that differed (as
// decoding byte by byte would), inside the stale segment: here its last
// five bytes then read as the second block's own header, and that block
// starts with the same five bytes, so its check passes. A decoder that had
// taken more of the failed block would fail it too.
TEST_F(SegmentStream, FailedCheckLeavesTheDecoderJustPastTheDifferingByte) {
    const int32_t block = 4 << 20;
    const Bytes second_header = {0x00, 0x00, 0x00, 0x00, 0x64};
    Bytes data = letters(size_t(block) + 100, 5);
    std::copy(second_header.begin(), second_header.end(), data.begin() + block);
    std::string path = dir.file("two", data);
    auto leave_inside_a_segment = [](CodingSession& session) {
        const Bytes stale = {0x00, 0x00, 0x00, 0x00, 0x07, 0xE8};
        ByteReader source(stale.data(), stale.size());
        session.coder.verify_source = &source;
        session.next_file_byte();  // 6 bytes of the segment remain
        session.coder.verify_source = nullptr;
    };
    auto [stream, console] = compress({{path, int64_t(data.size())}}, bytes_of("HDR\x1a"), leave_inside_a_segment);
    const std::string failure = "Transform fails at 0, input=" + std::to_string(data[0]) + " decoded=0, skipping...\n";
    EXPECT_NE(console.find(failure), std::string::npos) << console;
    EXPECT_EQ(console.find("Transform fails"), console.rfind("Transform fails")) << console;
    const Bytes first(data.begin(), data.begin() + block), rest(data.begin() + block, data.end());
    EXPECT_EQ(stream, concat({{0x00, 0x00, 0x40, 0x00, 0x00}, first, second_header, rest}));
    EXPECT_EQ(extract(stream, {int64_t(data.size())})[0], data);
}

// At level 1 a block waits for its check in a temporary stream and the file
// is read again for the fallback. Here the decoder starts inside a stale
// segment and the block repeats its own segment header, so the check keeps
// matching until the one changed byte, in the second 16 KiB piece: the
// decoder is set back to the piece's start through a refilled buffer (a
// seek of the temporary stream) and decodes through the differing byte
// again, and the file is read again from the block's start. Checked in
// memory, the same block must give the same archive, and either decodes
// back to the file.
TEST_F(SegmentStream, LateFailureAtLevelOneReadsBothStreamsAgain) {
    const Bytes header = {0x00, 0x00, 0x00, 0x9C, 0x40};  // a plain segment of 40000 bytes
    Bytes data;
    while (data.size() < 40000) data.insert(data.end(), header.begin(), header.end());
    data[30000] ^= 0x55;
    const std::string path = dir.file("repeats", data);
    const Bytes next_data = letters(3000, 7);
    const std::string next = dir.file("next", next_data);
    std::string failures[2];
    Bytes archives[2];
    for (int in_memory = 0; in_memory < 2; ++in_memory) {
        FILE* archive = tmpfile();
        StdoutCapture out;
        {
            CodingSession session(1, CoderMode::Compress, archive);
            if (!in_memory) session.spill = {[](void*) { return tmpfile(); }, nullptr, nullptr};
            current_resources().events = {print_fallback, nullptr};
            const Bytes stale = {0x00, 0x00, 0x00, 0x03, 0xE8, 0xAA};
            ByteReader source(stale.data(), stale.size());
            session.coder.verify_source = &source;
            session.next_file_byte();  // 999 bytes of the stale segment remain
            session.coder.verify_source = nullptr;
            // The file after it starts its check where the failed one left the
            // decoder: inside a segment of the stale stream.
            for (const auto& [name, size] : {std::pair(path, data.size()), std::pair(next, next_data.size())}) {
                FILE* input = fopen(name.c_str(), "rb");
                EXPECT_EQ(compress_entry(input, int64_t(size), session), int64_t(size));
                fclose(input);
            }
            session.coder.flush();
        }
        failures[in_memory] = out.text();
        archives[in_memory] = contents(archive);
        fclose(archive);
    }
    // The decoder took one header inside the block, so the changed byte
    // comes out five bytes early, where the file holds a zero.
    EXPECT_TRUE(failures[0].starts_with("Transform fails at 29995, input=0 decoded=85, skipping...\n"))
        << failures[0];
    EXPECT_EQ(failures[1], failures[0]);
    EXPECT_TRUE(archives[1] == archives[0]);

    FILE* archive = stream_with(archives[0]);
    CodingSession session(1, CoderMode::Decompress, archive);
    Bytes back(data.size()), next_back(next_data.size());
    EXPECT_EQ(session.segments.decode(session.coder, back.data(), int32_t(back.size())), int32_t(back.size()));
    EXPECT_EQ(session.segments.decode(session.coder, next_back.data(), int32_t(next_back.size())),
              int32_t(next_back.size()));
    EXPECT_TRUE(back == data);
    EXPECT_TRUE(next_back == next_data);
    fclose(archive);
}

TEST_F(SegmentStream, UnknownKindDecodesLikePlain) {
    Bytes stream = {0x07, 0, 0, 0, 3, 'a', 'b', 'c', 0x01, 0, 0, 0, 2, 'd', 'e'};
    EXPECT_EQ(extract(stream, {5})[0], bytes_of("abcde"));
}

// No segment is written empty, so a zero length is damage: each such header
// gives one end-of-file value, and the decoder reads no further header for
// that byte (a damaged archive full of them must not cost thousands of
// stream bytes per file byte).
TEST_F(SegmentStream, ZeroLengthHeaderGivesEndOfFileWithoutReadingTheNextHeader) {
    const Bytes empty_plain = {0x00, 0, 0, 0, 0}, empty_x86 = {0x02, 0, 0, 0, 0};
    FILE* archive = stream_with(concat({{0x00, 0, 0, 0, 1, 'a'}, empty_plain, empty_x86, {0x00, 0, 0, 0, 1, 'b'}}));
    CodingSession session(0, CoderMode::Decompress, archive);
    const struct {
        int32_t byte;
        long position;
    } steps[] = {{'a', 6}, {-1, 11}, {-1, 16}, {'b', 22}};
    for (const auto& step : steps) {
        EXPECT_EQ(session.next_file_byte(), step.byte);
        EXPECT_EQ(session.coder.stored.taken(), step.position);
    }
    fclose(archive);
}

TEST_F(SegmentStream, MissingInputEndsTheRunSilently) {
    FILE* archive = tmpfile();
    vorlix_writer* writer = one_entry_writer(0, 10, archive);
    std::string path = dir.path + "/gone";
    try {
        compress_file(path.c_str(), 10, writer);
        ADD_FAILURE() << "no failure thrown";
    } catch (const RunEnd& f) {
        EXPECT_STREQ(f.message, "");
    }
    vorlix_writer_free(writer);
    fclose(archive);
}

// A temporary stream that cannot be written completely (here: a file size
// limit standing in for a full disk) must end the run, not pass the check.
// Only the levels above 0 stage their blocks there; level 0 holds a block in
// memory.
TEST_F(SegmentStream, FailedTemporaryWriteEndsTheRun) {
    std::string path = dir.file("big", letters(3 << 20, 9));
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = 1 << 20;
            setrlimit(RLIMIT_FSIZE, &limit);
            FILE* archive = fopen("/dev/null", "wb");
            vorlix_writer* writer = one_entry_writer(1, 3 << 20, archive);
            try {
                compress_file(path.c_str(), 3 << 20, writer);
            } catch (const RunEnd& f) {
                fflush(stdout);
                _exit(f.message[0] == 0 ? 3 : 4);
            }
            _exit(5);
        },
        ::testing::ExitedWithCode(3), "big: tmpfile: File too large");
}

}  // namespace
