// SPDX-License-Identifier: LGPL-3.0-or-later
// The public C interface: archives written through every sink from every
// source are the program's archives byte for byte and read back through every
// reader; every result code where it is due; events, the allocator hook and
// the memory figure; two codings at once on two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "driver_process.h"
#include "vorlix.h"

namespace {

using namespace driver_test;

struct Input {
    std::string name;
    std::string bytes;
};

// Text, an image the image model notes, an empty file and machine code.
std::vector<Input> sample_inputs() {
    return {{"notes.txt", text_bytes(9000)},
            {"ladybird.bmp", read_file(fs::path(VORLIX_SOURCE_DIR) / "tests/fixtures/images/ladybird_127x95.bmp")},
            {"empty", ""},
            {"true.elf", read_file(fs::path(VORLIX_SOURCE_DIR) / "tests/fixtures/golden/true.elf")}};
}

std::vector<vorlix_entry> entries_of(const std::vector<Input>& inputs) {
    std::vector<vorlix_entry> e;
    for (const Input& in : inputs) e.push_back({in.name.c_str(), in.bytes.size()});
    return e;
}

// The program's archive of the inputs at `level`, stored under their names
// (which have no directory: the program stores a file argument's last name).
std::string program_archive(const std::vector<Input>& inputs, int level) {
    ScratchDir dir;
    std::vector<std::string> args = {"-" + std::to_string(level), "../out"};
    for (const Input& in : inputs) {
        write_file(dir / "in" / in.name, in.bytes);
        args.push_back(in.name);
    }
    const RunResult r = run(dir / "in", args);
    EXPECT_EQ(r.status, 0) << r.out;
    return read_file(dir / "out.vorlix");
}

int append_to_string(void* user, const void* data, size_t n) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), n);
    return 0;
}

// Reads a string in pieces of `piece` bytes.
struct PieceReader {
    const std::string* bytes;
    size_t at = 0;
    size_t piece = 1000;
};

long read_pieces(void* user, void* out, size_t n) {
    PieceReader& r = *static_cast<PieceReader*>(user);
    const size_t k = std::min({n, r.piece, r.bytes->size() - r.at});
    std::memcpy(out, r.bytes->data() + r.at, k);
    r.at += k;
    return long(k);
}

enum class Sink { Callback, File, Buffer };
enum class Source { Buffer, File, Callback };

// Writes the inputs at `level` through `sink`, each entry from `source`.
std::string write_archive(const std::vector<Input>& inputs, int level, Sink sink, Source source,
                          const vorlix_options* options = nullptr, uint64_t* peak = nullptr) {
    const std::vector<vorlix_entry> entries = entries_of(inputs);
    std::string out;
    std::vector<char> buffer(1 << 20);
    FILE* file = sink == Sink::File ? tmpfile() : nullptr;
    vorlix_writer* w = nullptr;
    vorlix_result r = sink == Sink::Callback ? vorlix_writer_create(&w, level, entries.data(), entries.size(),
                                                                    append_to_string, &out, options)
                      : sink == Sink::File   ? vorlix_writer_create_file(&w, level, entries.data(), entries.size(),
                                                                         file, options)
                                             : vorlix_writer_create_buffer(&w, level, entries.data(), entries.size(),
                                                                           buffer.data(), buffer.size(), options);
    EXPECT_EQ(r, VORLIX_OK) << vorlix_result_text(r);
    for (const Input& in : inputs) {
        if (source == Source::Buffer) {
            r = vorlix_writer_add_buffer(w, in.bytes.data(), in.bytes.size());
        } else if (source == Source::File) {
            FILE* f = tmpfile();
            fwrite(in.bytes.data(), 1, in.bytes.size(), f);
            rewind(f);
            r = vorlix_writer_add_file(w, f);
            fclose(f);
        } else {
            PieceReader pieces{&in.bytes};
            r = vorlix_writer_add_callback(w, read_pieces, &pieces);
        }
        EXPECT_EQ(r, VORLIX_OK) << in.name << ": " << vorlix_result_text(r);
    }
    uint64_t size = 0;
    r = vorlix_writer_finish(w, &size);
    EXPECT_EQ(r, VORLIX_OK) << vorlix_result_text(r);
    if (peak) *peak = vorlix_writer_memory_peak(w);
    vorlix_writer_free(w);
    if (sink == Sink::Buffer) out.assign(buffer.data(), size);
    if (file) {
        out.resize(size);
        rewind(file);
        EXPECT_EQ(fread(out.data(), 1, size, file), size);
        fclose(file);
    }
    EXPECT_EQ(out.size(), size);
    return out;
}

enum class Reader { Buffer, File, Callback };

vorlix_result open_reader(vorlix_reader** r, const std::string& archive, Reader form, PieceReader& pieces,
                          FILE*& file) {
    file = nullptr;
    if (form == Reader::Buffer) return vorlix_reader_create_buffer(r, archive.data(), archive.size(), nullptr);
    if (form == Reader::Callback) return vorlix_reader_create_callback(r, read_pieces, &pieces, nullptr);
    file = tmpfile();
    fwrite(archive.data(), 1, archive.size(), file);
    rewind(file);
    return vorlix_reader_create_file(r, file, nullptr);
}

// Reads every entry of the archive, alternately into a buffer and a callback.
std::vector<Input> read_archive(const std::string& archive, Reader form, int* level = nullptr) {
    PieceReader pieces{&archive, 0, 777};
    FILE* file = nullptr;
    vorlix_reader* r = nullptr;
    vorlix_result result = open_reader(&r, archive, form, pieces, file);
    EXPECT_EQ(result, VORLIX_OK) << vorlix_result_text(result);
    std::vector<Input> back;
    for (size_t i = 0; i < vorlix_reader_count(r); ++i) {
        const vorlix_entry* e = vorlix_reader_entry(r, i);
        Input in{e->name, ""};
        if (i % 2 == 0) {
            in.bytes.resize(e->size);
            result = vorlix_reader_read_buffer(r, in.bytes.data(), in.bytes.size());
        } else {
            result = vorlix_reader_read_callback(r, append_to_string, &in.bytes);
        }
        EXPECT_EQ(result, VORLIX_OK) << in.name << ": " << vorlix_result_text(result);
        back.push_back(in);
    }
    EXPECT_EQ(vorlix_reader_finish(r), VORLIX_OK);
    if (level) *level = vorlix_reader_level(r);
    vorlix_reader_free(r);
    if (file) fclose(file);
    return back;
}

bool same_inputs(const std::vector<Input>& a, const std::vector<Input>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].bytes != b[i].bytes) return false;
    return true;
}

TEST(Interface, VersionAndResultTexts) {
    EXPECT_STREQ(vorlix_version(), VORLIX_VERSION_STRING);
    EXPECT_STREQ(vorlix_result_text(VORLIX_ERROR_DAMAGED), "archive truncated or damaged");
    for (int r = VORLIX_OK; r <= VORLIX_ERROR_WRITE_CALLBACK; ++r)
        EXPECT_STRNE(vorlix_result_text(vorlix_result(r)), "unknown result") << r;
}

// Every sink with every source gives the program's archive of the same
// files, and every reader gives the files back.
TEST(Interface, ArchivesAreTheProgramsAndReadBack) {
    const std::vector<Input> inputs = sample_inputs();
    for (int level : {0, 1, 2}) {
        const std::string expected = program_archive(inputs, level);
        for (Sink sink : {Sink::Callback, Sink::File, Sink::Buffer})
            for (Source source : {Source::Buffer, Source::File, Source::Callback}) {
                SCOPED_TRACE("level " + std::to_string(level) + ", sink " + std::to_string(int(sink)) +
                             ", source " + std::to_string(int(source)));
                EXPECT_TRUE(write_archive(inputs, level, sink, source) == expected);
            }
        for (Reader form : {Reader::Buffer, Reader::File, Reader::Callback}) {
            int read_level = -1;
            EXPECT_TRUE(same_inputs(read_archive(expected, form, &read_level), inputs)) << "reader " << int(form);
            EXPECT_EQ(read_level, level);
        }
    }
}

// An entry read from a FILE* at level 1 waits for its check in temporary
// streams when the options give them: the same archive.
TEST(Interface, TemporaryStreamsGiveTheSameArchive) {
    const std::vector<Input> inputs = sample_inputs();
    int opened = 0;
    vorlix_options options;
    vorlix_options_init(&options);
    options.open_temporary = [](void* user) {
        ++*static_cast<int*>(user);
        return tmpfile();
    };
    options.temporary_user = &opened;
    EXPECT_TRUE(write_archive(inputs, 1, Sink::Callback, Source::File, &options) == program_archive(inputs, 1));
    EXPECT_EQ(opened, 3);  // one per entry with bytes
}

struct ErrorCase {
    const char* what;
    std::string archive;
    vorlix_result result;
    int64_t entry;
    int64_t offset;
};

// Reads every entry and finishes; the first result other than VORLIX_OK.
vorlix_result read_all(const std::string& archive, vorlix_error& detail) {
    vorlix_reader* r = nullptr;
    vorlix_result result = vorlix_reader_create_buffer(&r, archive.data(), archive.size(), nullptr);
    while (result == VORLIX_OK && vorlix_reader_next(r) < vorlix_reader_count(r)) result = vorlix_reader_skip(r);
    if (result == VORLIX_OK) result = vorlix_reader_finish(r);
    EXPECT_EQ(vorlix_reader_error(r, &detail), result);
    vorlix_reader_free(r);
    return result;
}

TEST(Interface, DamagedArchivesGiveTheirResultAndPlace) {
    const std::vector<Input> inputs = {{"a", text_bytes(3000)}, {"b", text_bytes(3000, 'k')}};
    const std::string good = program_archive(inputs, 1);
    const std::string header = archive_header(1, {{"a", inputs[0].bytes}, {"b", inputs[1].bytes}});
    const ErrorCase cases[] = {
        {"not an archive", "hello\r\n", VORLIX_ERROR_NOT_ARCHIVE, -1, -1},
        {"empty", "", VORLIX_ERROR_NOT_ARCHIVE, -1, -1},
        {"header cut short", good.substr(0, header.size() - 3), VORLIX_ERROR_HEADER_TRUNCATED, -1, -1},
        {"size with a letter", "vorlix -1\r\n12x\ta\r\n\x1a", VORLIX_ERROR_HEADER_CORRUPTED, -1, 13},
        // Damage shown in b may have begun in a, the entry with bytes before it.
        {"coded stream cut", good.substr(0, good.size() - 40), VORLIX_ERROR_DAMAGED, 0, -1},
        {"no coded stream", header, VORLIX_ERROR_DAMAGED, 0, -1},
        {"a size past what the rest can hold", "vorlix -1\r\n1000000\ta\r\n\x1a" + std::string(20, 'x'),
         VORLIX_ERROR_TOO_LARGE, 0, -1},
        {"bytes left over", good + std::string(50, 'x'), VORLIX_ERROR_DAMAGED, 1, -1},
        {"level 0, first size one too large",
         level0_archive({{"a", "xyz"}, {"b", "pq"}}).replace(11, 1, "4"), VORLIX_ERROR_SIZES_MISMATCH, 0, -1},
    };
    for (const ErrorCase& c : cases) {
        vorlix_error detail;
        EXPECT_EQ(read_all(c.archive, detail), c.result) << c.what << ": " << vorlix_result_text(detail.result);
        EXPECT_EQ(detail.entry, c.entry) << c.what;
        EXPECT_EQ(detail.offset, c.offset) << c.what;
    }
}

// The calls a console program needs around reading and writing: the header's
// first line after a corrupted entry line, the checks before an entry,
// unchecked runs for a comparison, the bytes taken per entry and the
// archive's length so far, the kernel forms a mask gives.
TEST(Interface, CallsForAConsoleProgram) {
    const std::vector<Input> inputs = {{"a", text_bytes(3000)}, {"b", text_bytes(5000, 'k')}};
    const std::string good = program_archive(inputs, 1);
    struct HeaderCase {
        const char* what;
        std::string archive;
        int level;
        long declared;
    } headers[] = {
        {"not an archive", "hello\r\n", -1, -1},
        {"a size with a letter in the second line", "vorlix -3\r\n1\ta\r\n12x\tb\r\n\x1a", 3, 2},
    };
    for (const HeaderCase& c : headers) {
        vorlix_reader* r = nullptr;
        EXPECT_NE(vorlix_reader_create_buffer(&r, c.archive.data(), c.archive.size(), nullptr), VORLIX_OK);
        EXPECT_EQ(vorlix_reader_declared_count(r), c.declared) << c.what;
        if (c.level >= 0) {
            EXPECT_EQ(vorlix_reader_level(r), c.level) << c.what;
        }
        EXPECT_EQ(vorlix_reader_count(r), 0u) << c.what;
        vorlix_reader_free(r);
    }

    // On a good archive the check decodes nothing and an unchecked read gives
    // the entry's bytes; on one cut inside b, b's unchecked run ends with the
    // end-of-file mark and the damage, while a is whole.
    const std::string cut = good.substr(0, good.size() - 60);
    for (const std::string* archive : {&good, &cut}) {
        vorlix_reader* r = nullptr;
        ASSERT_EQ(vorlix_reader_create_buffer(&r, archive->data(), archive->size(), nullptr), VORLIX_OK);
        EXPECT_EQ(vorlix_reader_declared_count(r), 2);
        std::vector<std::string> runs(2);
        std::vector<vorlix_result> results;
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(vorlix_reader_check(r), VORLIX_OK);
            EXPECT_EQ(vorlix_reader_next(r), i);
            results.push_back(vorlix_reader_read_unchecked(
                r,
                [](void* user, const void* data, size_t n) {
                    std::string& run = *static_cast<std::string*>(user);
                    if (data) run.append(static_cast<const char*>(data), n);
                    else run += "<EOF>";
                    return 0;
                },
                &runs[i]));
        }
        EXPECT_EQ(runs[0], inputs[0].bytes);
        EXPECT_EQ(results[0], VORLIX_OK);
        if (archive == &good) {
            EXPECT_EQ(runs[1], inputs[1].bytes);
            EXPECT_EQ(results[1], VORLIX_OK);
            EXPECT_EQ(vorlix_reader_finish(r), VORLIX_OK);
        } else {
            EXPECT_EQ(results[1], VORLIX_ERROR_DAMAGED);
            EXPECT_NE(runs[1].find("<EOF>"), std::string::npos);
        }
        vorlix_reader_free(r);
    }
    // The check refuses an entry whose bytes cannot start where they must.
    const std::string mismatched = level0_archive({{"a", "xyz"}, {"b", "pq"}}).replace(11, 1, "4");
    vorlix_reader* r = nullptr;
    ASSERT_EQ(vorlix_reader_create_buffer(&r, mismatched.data(), mismatched.size(), nullptr), VORLIX_OK);
    EXPECT_EQ(vorlix_reader_skip(r), VORLIX_OK);
    EXPECT_EQ(vorlix_reader_check(r), VORLIX_ERROR_SIZES_MISMATCH);
    EXPECT_EQ(vorlix_reader_next(r), 1u);
    vorlix_reader_free(r);

    // The writer: bytes taken per entry (also from a source one byte short)
    // and the archive's length so far, the same as the finished length.
    const std::vector<vorlix_entry> entries = entries_of(inputs);
    FILE* file = tmpfile();
    vorlix_writer* w = nullptr;
    ASSERT_EQ(vorlix_writer_create_file(&w, 1, entries.data(), entries.size(), file, nullptr), VORLIX_OK);
    const uint64_t header_size = vorlix_writer_archive_size(w);
    EXPECT_EQ(vorlix_writer_add_buffer(w, inputs[0].bytes.data(), inputs[0].bytes.size()), VORLIX_OK);
    EXPECT_EQ(vorlix_writer_entry_input(w), inputs[0].bytes.size());
    EXPECT_GT(vorlix_writer_archive_size(w), header_size);
    const std::string short_b = inputs[1].bytes.substr(1);
    PieceReader pieces{&short_b};
    EXPECT_EQ(vorlix_writer_add_callback(w, read_pieces, &pieces), VORLIX_ERROR_INPUT_SIZE);
    EXPECT_EQ(vorlix_writer_entry_input(w), short_b.size());
    vorlix_writer_free(w);
    fclose(file);
    const std::string written = write_archive(inputs, 1, Sink::File, Source::Buffer);
    EXPECT_EQ(written, good);

    // Kernel forms: every mask gives a form (or the build forces one), the
    // full mask the scalar form; an unknown feature name is refused.
    uint32_t features = 0;
    EXPECT_EQ(vorlix_features_from_names("avx512,avx2,sse2", &features), 1);
    EXPECT_EQ(features, VORLIX_FEATURE_AVX512 | VORLIX_FEATURE_AVX2 | VORLIX_FEATURE_SSE2);
    EXPECT_EQ(vorlix_features_from_names("avx3", &features), 0);
    if (!vorlix_forced_kernel_form()) {
        EXPECT_STREQ(vorlix_kernel_form(features | VORLIX_FEATURE_AVX512 | VORLIX_FEATURE_AVX2 | VORLIX_FEATURE_SSE2),
                     "scalar");
        EXPECT_NE(vorlix_kernel_form(0), nullptr);
    }
}

int refuse_writes(void*, const void*, size_t) { return -1; }

TEST(Interface, MisuseAndRefusedOutputAreReported) {
    const vorlix_entry one[] = {{"a", 3}};
    vorlix_writer* w = nullptr;
    std::string out;
    const struct {
        const char* what;
        int level;
        vorlix_entry entry;
    } refused[] = {
        {"level 10", 10, {"a", 1}},    {"level -1", -1, {"a", 1}},   {"climbs out", 1, {"../a", 1}},
        {"absolute", 1, {"/etc/a", 1}}, {"line feed", 1, {"a\nb", 1}}, {"empty name", 1, {"", 1}},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(vorlix_writer_create(&w, c.level, &c.entry, 1, append_to_string, &out, nullptr),
                  VORLIX_ERROR_INVALID_ARGUMENT)
            << c.what;
        vorlix_writer_free(w);
    }

    // A source of the wrong size, an entry too many, a finish too early.
    ASSERT_EQ(vorlix_writer_create(&w, 0, one, 1, append_to_string, &out, nullptr), VORLIX_OK);
    EXPECT_EQ(vorlix_writer_add_buffer(w, "abcd", 4), VORLIX_ERROR_INPUT_SIZE);
    vorlix_error detail;
    EXPECT_EQ(vorlix_writer_error(w, &detail), VORLIX_ERROR_INPUT_SIZE);
    EXPECT_EQ(detail.entry, 0);
    EXPECT_EQ(vorlix_writer_finish(w, nullptr), VORLIX_ERROR_INPUT_SIZE);  // the first error stays
    vorlix_writer_free(w);
    ASSERT_EQ(vorlix_writer_create(&w, 1, one, 1, append_to_string, &out, nullptr), VORLIX_OK);
    EXPECT_EQ(vorlix_writer_finish(w, nullptr), VORLIX_ERROR_WRONG_ORDER);
    vorlix_writer_free(w);
    ASSERT_EQ(vorlix_writer_create(&w, 1, one, 1, append_to_string, &out, nullptr), VORLIX_OK);
    EXPECT_EQ(vorlix_writer_add_buffer(w, "abc", 3), VORLIX_OK);
    EXPECT_EQ(vorlix_writer_add_buffer(w, "abc", 3), VORLIX_ERROR_WRONG_ORDER);
    vorlix_writer_free(w);

    // Output that does not fit, or that the callback refuses.
    char small[16];
    EXPECT_EQ(vorlix_writer_create_buffer(&w, 1, one, 1, small, sizeof small, nullptr), VORLIX_ERROR_BUFFER_TOO_SMALL);
    vorlix_writer_free(w);
    EXPECT_EQ(vorlix_writer_create(&w, 1, one, 1, refuse_writes, nullptr, nullptr), VORLIX_ERROR_WRITE_CALLBACK);
    vorlix_writer_free(w);

    const std::string archive = level0_archive({{"a", "abc"}});
    vorlix_reader* r = nullptr;
    ASSERT_EQ(vorlix_reader_create_buffer(&r, archive.data(), archive.size(), nullptr), VORLIX_OK);
    EXPECT_EQ(vorlix_reader_read_buffer(r, small, 2), VORLIX_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(vorlix_reader_finish(r), VORLIX_ERROR_WRONG_ORDER);
    EXPECT_EQ(vorlix_reader_read_callback(r, refuse_writes, nullptr), VORLIX_ERROR_WRONG_ORDER);  // the first error
    vorlix_reader_free(r);
    ASSERT_EQ(vorlix_reader_create_buffer(&r, archive.data(), archive.size(), nullptr), VORLIX_OK);
    EXPECT_EQ(vorlix_reader_read_callback(r, refuse_writes, nullptr), VORLIX_ERROR_WRITE_CALLBACK);
    vorlix_reader_free(r);
}

struct Recorded {
    std::vector<vorlix_event> events;
    std::vector<std::string> notes;
};

void record_event(void* user, const vorlix_event* event) {
    Recorded& r = *static_cast<Recorded*>(user);
    r.events.push_back(*event);
    if (event->kind == VORLIX_EVENT_NOTE) r.notes.push_back(event->text);
}

// The notes the program prints come as events in both directions, with the
// entry they belong to; progress comes at every 4096 bytes.
TEST(Interface, EventsCarryNotesAndProgress) {
    const std::vector<Input> inputs = sample_inputs();
    Recorded written;
    vorlix_options options;
    vorlix_options_init(&options);
    options.on_event = record_event;
    options.event_user = &written;
    const std::string archive = write_archive(inputs, 1, Sink::Callback, Source::Buffer, &options);
    EXPECT_EQ(written.notes, std::vector<std::string>{"BMP 128x95 "});
    std::vector<int64_t> progress_of_first;
    for (const vorlix_event& e : written.events) {
        if (e.kind == VORLIX_EVENT_NOTE) {
            EXPECT_EQ(e.entry, 1);
        }
        if (e.kind == VORLIX_EVENT_PROGRESS && e.entry == 0) progress_of_first.push_back(e.at);
    }
    EXPECT_EQ(progress_of_first, (std::vector<int64_t>{4096, 8192}));

    Recorded read;
    options.event_user = &read;
    vorlix_reader* r = nullptr;
    ASSERT_EQ(vorlix_reader_create_buffer(&r, archive.data(), archive.size(), &options), VORLIX_OK);
    while (vorlix_reader_next(r) < vorlix_reader_count(r)) ASSERT_EQ(vorlix_reader_skip(r), VORLIX_OK);
    vorlix_reader_free(r);
    EXPECT_EQ(read.notes, written.notes);
}

struct CountingAllocator {
    std::atomic<int64_t> live{0};
    std::atomic<int64_t> calls{0};
};

void* counted_allocate(void* user, size_t n) {
    auto& a = *static_cast<CountingAllocator*>(user);
    ++a.live;
    ++a.calls;
    return malloc(n);
}

void counted_release(void* user, void* block) {
    --static_cast<CountingAllocator*>(user)->live;
    free(block);
}

// The tables come from the caller's allocator and all go back to it; the
// memory figure is the writer's own and stays the same from run to run.
TEST(Interface, AllocatorHookAndMemoryPeak) {
    const std::vector<Input> inputs = sample_inputs();
    CountingAllocator counter;
    vorlix_options options;
    vorlix_options_init(&options);
    options.allocate = counted_allocate;
    options.release = counted_release;
    options.allocator_user = &counter;
    uint64_t hooked_peak = 0, plain_peak = 0;
    const std::string hooked = write_archive(inputs, 2, Sink::Callback, Source::Buffer, &options, &hooked_peak);
    EXPECT_GT(counter.calls.load(), 10);
    EXPECT_EQ(counter.live.load(), 0);
    EXPECT_TRUE(hooked == write_archive(inputs, 2, Sink::Callback, Source::Buffer, nullptr, &plain_peak));
    EXPECT_EQ(hooked_peak, plain_peak);
    EXPECT_GT(plain_peak, uint64_t(40) << 20);  // the level's tables
}

// Two codings at once on two threads share nothing: each gives the bytes
// and the memory figure it gives alone, in both directions.
TEST(Interface, TwoThreadsCodeAsEachAlone) {
    const std::vector<Input> first = sample_inputs();
    const std::vector<Input> second = {{"other.txt", text_bytes(60000, 'e')}, {"true.elf", first[3].bytes}};
    uint64_t alone_peak[2];
    const std::string alone[2] = {write_archive(first, 2, Sink::Callback, Source::Buffer, nullptr, &alone_peak[0]),
                                  write_archive(second, 1, Sink::Callback, Source::Buffer, nullptr, &alone_peak[1])};
    std::string together[2];
    uint64_t together_peak[2];
    std::vector<Input> back[2];
    {
        std::thread a([&] {
            together[0] = write_archive(first, 2, Sink::Callback, Source::Buffer, nullptr, &together_peak[0]);
            back[0] = read_archive(together[0], Reader::Callback);
        });
        std::thread b([&] {
            together[1] = write_archive(second, 1, Sink::Callback, Source::Buffer, nullptr, &together_peak[1]);
            back[1] = read_archive(together[1], Reader::Buffer);
        });
        a.join();
        b.join();
    }
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(together[k] == alone[k]) << k;
        EXPECT_EQ(together_peak[k], alone_peak[k]) << k;
    }
    EXPECT_TRUE(same_inputs(back[0], first));
    EXPECT_TRUE(same_inputs(back[1], second));
}

}  // namespace
