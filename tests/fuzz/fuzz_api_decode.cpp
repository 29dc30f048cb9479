// SPDX-License-Identifier: LGPL-3.0-or-later
// Fuzz target: archives through the public interface alone (vorlix.h).
//
// The first byte chooses what the rest of the input is. With its top bit
// clear, the rest becomes a few entries that are written here at the level
// byte % 10 into a buffer; the archive must read back to exactly those bytes
// and end with VORLIX_OK. Levels 5 to 9 are written at level - 5 (their
// tables, 268 MB to 3.8 GB, would not leave the fuzzer fast or within its
// memory), levels 3 and 4 only for at most 64 bytes (else at level % 3), and
// levels 1 and 2 only for at most 1024 bytes (else at level 0): under the
// sanitizers a level above 0 codes about ten kilobytes a second. With the top
// bit set, the rest is an archive as it is, which may give any result but
// must be read without a fault, a leak or a hang. The reader takes the
// archive from a read callback in chunks whose sizes come from the input
// (or, for a quarter of the arbitrary archives, from a buffer), and decodes
// each entry to a callback, into a buffer or not at all.
//
// Every buffer handed to the library ends just before a page that cannot be
// read or written, with another such page before it, and so does every block
// its allocator hook gives: a step past either end faults at once.
//
// Written layout: [choice][layout][one byte per entry but the last][bytes].
//   layout bits 0-1: entries - 1; bits 2-3: how the last entry is read;
//   bit 4: the write callback refuses the first entry it is given;
//   bit 5: the archive is written again into exactly its size and into one
//   byte less; bit 6: events are checked; bit 7: the writer's memory is
//   capped at (choice / 10 + 1) * 3 MB.
//   An entry's byte: bits 0-1 how it is read, bits 2-7 its share (of 63) of
//   the bytes left.
// Archive layout: [choice][archive]. Choice bit 0: the read callback fails
// at the end instead of reporting it; bits 1-2: how the first entry is read
// (the next ones in turn); bit 3: the write callback refuses every entry;
// bits 4-5 both set: the reader reads a buffer; bit 6: the memory is capped
// at (the archive's last byte + 1) * 256 KiB instead of 256 MiB.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorlix.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define FUZZ_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define FUZZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#endif
#endif
#ifndef FUZZ_POISON
#define FUZZ_POISON(p, n) ((void)(p), (void)(n))
#define FUZZ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace vorlix {

namespace {

[[noreturn]] void finding(const std::string& what) {
    fprintf(stderr, "FINDING: %s\n", what.c_str());
    abort();
}

std::string result_name(vorlix_result r) {
    const char* text = vorlix_result_text(r);
    return std::to_string(int(r)) + " (" + (text ? text : "no text") + ")";
}

void expect(vorlix_result got, vorlix_result wanted, const std::string& call) {
    if (got != wanted) finding(call + " gave " + result_name(got) + ", not " + result_name(wanted));
}

size_t page_size() {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

// Pages for `n` bytes (at least one) with a page without access on each
// side; the bytes end where the second one begins.
struct GuardedPages {
    uint8_t* region = nullptr;
    size_t length = 0;  // of the whole mapping
    size_t size = 0;    // of the bytes in use
    uint8_t* data() const { return region + length - page_size() - size; }
};

size_t guarded_length(size_t n) {
    const size_t page = page_size();
    return std::max(page, (n + page - 1) / page * page) + 2 * page;
}

GuardedPages map_guarded(size_t n) {
    GuardedPages g{nullptr, guarded_length(n), n};
    void* region = mmap(nullptr, g.length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) return {};
    g.region = static_cast<uint8_t*>(region);
    if (mprotect(g.region + page_size(), g.length - 2 * page_size(), PROT_READ | PROT_WRITE) != 0)
        finding("mprotect failed");
    return g;
}

// A buffer handed to the library, against its guard pages.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t n) : pages_(map_guarded(n)) {
        if (!pages_.region) finding("mmap for " + std::to_string(n) + " bytes failed");
    }
    GuardedBuffer(const void* bytes, size_t n) : GuardedBuffer(n) {
        if (n > 0) memcpy(data(), bytes, n);
    }
    ~GuardedBuffer() { munmap(pages_.region, pages_.length); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() const { return pages_.data(); }
    size_t size() const { return pages_.size; }

private:
    GuardedPages pages_;
};

// The blocks of the codings' tables. A released block is kept, poisoned,
// for the next block of as many pages: a level's tables are tens of
// megabytes, and fresh pages for each input would cost more than coding it.
class BlockPool {
public:
    void* take(size_t n) {
        GuardedPages b;
        const size_t length = guarded_length(n);
        const auto kept =
            std::find_if(free_.begin(), free_.end(), [&](const GuardedPages& f) { return f.length == length; });
        if (kept != free_.end()) {
            b = *kept;
            kept_bytes_ -= kept->length;
            free_.erase(kept);
        } else {
            b = map_guarded(n);
            if (!b.region) return nullptr;
            FUZZ_POISON(b.region + page_size(), b.length - 2 * page_size());
        }
        b.size = n;
        FUZZ_UNPOISON(b.data(), n);
        used_[b.data()] = b;
        return b.data();
    }

    // Takes back a block handed out, giving its size.
    size_t give_back(void* block) {
        const auto u = used_.find(block);
        if (u == used_.end()) finding("a release of a block the allocator never gave");
        const GuardedPages b = u->second;
        used_.erase(u);
        FUZZ_POISON(b.data(), b.size);
        free_.push_back(b);
        kept_bytes_ += b.length;
        while (kept_bytes_ > kept_limit) {
            kept_bytes_ -= free_.front().length;
            munmap(free_.front().region, free_.front().length);
            free_.erase(free_.begin());
        }
        return b.size;
    }

private:
    static constexpr size_t kept_limit = size_t(640) << 20;
    std::vector<GuardedPages> free_;
    std::unordered_map<void*, GuardedPages> used_;
    size_t kept_bytes_ = 0;
};

BlockPool& block_pool() {
    static BlockPool pool;
    return pool;
}

// One object's allocator: blocks from the pool up to a budget, counted so
// that every block is seen back once the object is freed.
struct Budget {
    size_t limit;
    size_t bytes = 0;
    size_t blocks = 0;
    size_t peak = 0;
    bool refused = false;
};

void* budget_allocate(void* user, size_t n) {
    Budget& b = *static_cast<Budget*>(user);
    void* block = n <= b.limit - b.bytes ? block_pool().take(n) : nullptr;
    if (!block) {
        b.refused = true;
        return nullptr;
    }
    b.bytes += n;
    b.peak = std::max(b.peak, b.bytes);
    ++b.blocks;
    return block;
}

void budget_release(void* user, void* block) {
    Budget& b = *static_cast<Budget*>(user);
    if (b.blocks == 0) finding("a release of more blocks than the object was given");
    b.bytes -= block_pool().give_back(block);
    --b.blocks;
}

// Events must name an entry of the archive and stay within its size.
struct EventCheck {
    std::vector<uint64_t> sizes;
};

void check_event(void* user, const vorlix_event* e) {
    const EventCheck& c = *static_cast<const EventCheck*>(user);
    if (e->entry < 0 || uint64_t(e->entry) >= c.sizes.size())
        finding("an event of entry " + std::to_string(e->entry) + " of " + std::to_string(c.sizes.size()));
    const uint64_t size = c.sizes[size_t(e->entry)];
    switch (e->kind) {
        case VORLIX_EVENT_NOTE:
            if (!e->text || strlen(e->text) > 127) finding("a note without a text of at most 127 bytes");
            break;
        case VORLIX_EVENT_TRANSFORM_FALLBACK:
            if (e->at < 0 || uint64_t(e->at) > size) finding("a fallback event outside its entry");
            break;
        case VORLIX_EVENT_PROGRESS:
            if (e->at <= 0 || e->at % 4096 != 0 || uint64_t(e->at) > size)
                finding("a progress event at " + std::to_string(e->at) + " of an entry of " + std::to_string(size));
            break;
        default:
            finding("an event of unknown kind " + std::to_string(int(e->kind)));
    }
}

vorlix_options options_for(Budget& budget, EventCheck* events) {
    vorlix_options o;
    vorlix_options_init(&o);
    o.allocate = budget_allocate;
    o.release = budget_release;
    o.allocator_user = &budget;
    if (events) {
        o.on_event = check_event;
        o.event_user = events;
    }
    return o;
}

// Once the object is freed every block is back; while nothing was refused,
// the object's memory peak is the most its allocator held at once.
void check_memory(const Budget& budget, uint64_t reported_peak, const std::string& what) {
    if (budget.blocks != 0)
        finding(what + " kept " + std::to_string(budget.blocks) + " blocks (" + std::to_string(budget.bytes) +
                " bytes) after it was freed");
    if (!budget.refused && reported_peak != budget.peak)
        finding(what + " reports a memory peak of " + std::to_string(reported_peak) + " bytes, its allocator saw " +
                std::to_string(budget.peak));
}

// The archive given to the reader in chunks: each step's size is 1 to 64
// bytes, or all that is asked for, chosen by the next schedule byte.
struct ChunkedSource {
    const uint8_t* archive;
    size_t size;
    const uint8_t* schedule;
    size_t schedule_size;
    bool fail_at_end = false;
    size_t at = 0;
    size_t step = 0;
};

long read_chunk(void* user, void* out, size_t n) {
    ChunkedSource& s = *static_cast<ChunkedSource*>(user);
    if (s.at == s.size) {
        if (!s.fail_at_end) return 0;
        errno = EIO;
        return -1;
    }
    size_t k = n;
    if (s.schedule_size > 0) {
        const uint8_t b = s.schedule[s.step++ % s.schedule_size];
        if (b & 0xC0) k = 1 + (b & 0x3F);
    }
    k = std::min(k, std::min(n, s.size - s.at));
    memcpy(out, s.archive + s.at, k);
    s.at += k;
    return long(k);
}

// The decoded bytes of one entry given to the write callback.
struct Collected {
    uint64_t size;  // the entry's size: no piece may go past it
    bool keep;      // false: only counted
    bool refuse;    // the callback refuses the first piece
    std::vector<uint8_t> bytes;
    uint64_t count = 0;
    bool refused = false;
};

int collect(void* user, const void* data, size_t n) {
    Collected& c = *static_cast<Collected*>(user);
    if (n > 65536) finding("a decoded piece of " + std::to_string(n) + " bytes, over 64 KiB");
    if (n > c.size - c.count)
        finding("decoded pieces pass the entry's size " + std::to_string(c.size) + " by " +
                std::to_string(c.count + n - c.size));
    if (c.refuse) {
        c.refused = true;
        errno = EIO;
        return -1;
    }
    if (c.keep && n > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        c.bytes.insert(c.bytes.end(), bytes, bytes + n);
    }
    c.count += n;
    return 0;
}

// How an entry is read.
enum class ReadWay : uint8_t { Callback, CallbackAgain, Buffer, Skip };

struct Entry {
    std::string name;
    const uint8_t* bytes;
    size_t size;
    ReadWay way;
};

struct WrittenArchive {
    vorlix_result result = VORLIX_OK;
    std::vector<uint8_t> bytes;
};

// Writes the entries at `level` into a buffer of `capacity` bytes against a
// guard page; on success the archive's bytes are returned.
WrittenArchive write_archive(int level, const std::vector<Entry>& entries, size_t capacity, size_t memory,
                             EventCheck* events) {
    std::vector<vorlix_entry> list;
    for (const Entry& e : entries) list.push_back({e.name.c_str(), e.size});
    GuardedBuffer out(capacity);
    Budget budget{memory};
    const vorlix_options options = options_for(budget, events);
    WrittenArchive w;
    vorlix_writer* writer = nullptr;
    w.result = vorlix_writer_create_buffer(&writer, level, list.data(), list.size(), out.data(), capacity, &options);
    if (!writer) finding("vorlix_writer_create_buffer gave no writer: " + result_name(w.result));
    for (size_t i = 0; i < entries.size() && w.result == VORLIX_OK; ++i) {
        GuardedBuffer input(entries[i].bytes, entries[i].size);
        w.result = vorlix_writer_add_buffer(writer, input.data(), input.size());
    }
    uint64_t written = 0;
    if (w.result == VORLIX_OK) w.result = vorlix_writer_finish(writer, &written);
    vorlix_error detail;
    if (vorlix_writer_error(writer, &detail) != w.result || detail.result != w.result)
        finding("vorlix_writer_error does not give the writer's result " + result_name(w.result));
    if (w.result == VORLIX_ERROR_OUT_OF_MEMORY && !budget.refused)
        finding("the writer ran out of memory that its allocator never refused");
    if (w.result == VORLIX_OK) {
        if (written > capacity) finding("the writer claims more bytes than its buffer holds");
        w.bytes.assign(out.data(), out.data() + written);
    }
    const uint64_t peak = vorlix_writer_memory_peak(writer);
    vorlix_writer_free(writer);
    check_memory(budget, peak, "a writer at level " + std::to_string(level));
    return w;
}

// The written entries: the layout byte, then one share byte per entry but
// the last, then the bytes to split.
std::vector<Entry> split_entries(const uint8_t* data, size_t size, uint8_t layout) {
    const size_t count = 1 + (layout & 3);
    const size_t shares = std::min(count - 1, size);
    const uint8_t* bytes = data + shares;
    size_t left = size - shares;
    std::vector<Entry> entries;
    for (size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        const uint8_t b = i < shares ? data[i] : 0;
        const size_t n = last ? left : left * (b >> 2) / 63;
        const uint8_t way = last ? (layout >> 2) & 3 : b & 3;
        entries.push_back({(i % 2 ? "d/e" : "e") + std::to_string(i), bytes, n, ReadWay(way)});
        bytes += n;
        left -= n;
    }
    return entries;
}

constexpr size_t reading_memory = size_t(256) << 20;

// Reads the written archive back: every entry decodes to exactly its bytes.
void read_back(const std::vector<uint8_t>& archive, int level, const std::vector<Entry>& entries,
               const uint8_t* schedule, size_t schedule_size, bool refuse, EventCheck* events) {
    GuardedBuffer source_bytes(archive.data(), archive.size());
    ChunkedSource source{source_bytes.data(), source_bytes.size(), schedule, schedule_size};
    Budget budget{reading_memory};
    const vorlix_options options = options_for(budget, events);
    vorlix_reader* reader = nullptr;
    expect(vorlix_reader_create_callback(&reader, read_chunk, &source, &options), VORLIX_OK,
           "vorlix_reader_create_callback of a written archive");
    if (vorlix_reader_level(reader) != level) finding("the reader gives another level");
    if (vorlix_reader_count(reader) != entries.size()) finding("the reader gives another entry count");
    for (size_t i = 0; i < entries.size(); ++i) {
        const vorlix_entry* e = vorlix_reader_entry(reader, i);
        if (!e || e->size != entries[i].size || entries[i].name != e->name)
            finding("entry " + std::to_string(i) + " has another name or size in the header");
    }
    if (vorlix_reader_entry(reader, entries.size())) finding("an entry past the count");
    bool refused = false;
    for (size_t i = 0; i < entries.size() && !refused; ++i) {
        const Entry& e = entries[i];
        const std::string what = "entry " + std::to_string(i) + " of " + std::to_string(e.size) + " bytes";
        if (vorlix_reader_next(reader) != i) finding("vorlix_reader_next is not " + std::to_string(i));
        if (e.way == ReadWay::Skip) {
            expect(vorlix_reader_skip(reader), VORLIX_OK, "skipping " + what);
        } else if (e.way == ReadWay::Buffer) {
            GuardedBuffer out(e.size);
            expect(vorlix_reader_read_buffer(reader, out.data(), out.size()), VORLIX_OK, "reading " + what);
            if (e.size > 0 && memcmp(out.data(), e.bytes, e.size) != 0) finding(what + " reads back other bytes");
        } else {
            Collected c{e.size, true, refuse && e.size > 0, {}};
            const vorlix_result r = vorlix_reader_read_callback(reader, collect, &c);
            if (c.refused) {
                // The refusal is the reader's error from now on.
                expect(r, VORLIX_ERROR_WRITE_CALLBACK, "a refused " + what);
                vorlix_error detail;
                vorlix_reader_error(reader, &detail);
                if (detail.entry != int64_t(i)) finding("a refusal placed at entry " + std::to_string(detail.entry));
                expect(vorlix_reader_finish(reader), VORLIX_ERROR_WRITE_CALLBACK, "finishing after a refusal");
                refused = true;
                continue;
            }
            expect(r, VORLIX_OK, "reading " + what);
            if (c.bytes.size() != e.size || (e.size > 0 && memcmp(c.bytes.data(), e.bytes, e.size) != 0))
                finding(what + " reads back other bytes (" + std::to_string(c.bytes.size()) + " of them)");
        }
    }
    if (!refused) {
        if (vorlix_reader_next(reader) != entries.size()) finding("vorlix_reader_next is not the count at the end");
        expect(vorlix_reader_finish(reader), VORLIX_OK, "finishing a written archive");
        expect(vorlix_reader_skip(reader), VORLIX_ERROR_WRONG_ORDER, "skipping past the last entry");
    }
    const uint64_t peak = vorlix_reader_memory_peak(reader);
    vorlix_reader_free(reader);
    check_memory(budget, peak, "a reader at level " + std::to_string(level));
}

// The most bytes coded at levels 3-4 and at levels 1-2.
constexpr size_t small_input = 64;
constexpr size_t modelled_input = 1024;
constexpr size_t writing_memory = size_t(256) << 20;

void written_case(uint8_t choice, const uint8_t* data, size_t size) {
    if (size == 0) return;
    const uint8_t layout = data[0];
    const std::vector<Entry> entries = split_entries(data + 1, size - 1, layout);
    size_t total = 0;
    for (const Entry& e : entries) total += e.size;
    int level = choice % 10;
    if (level > 4) level -= 5;
    if (level > 2 && total > small_input) level %= 3;
    if (level > 0 && total > modelled_input) level = 0;

    EventCheck event_check;
    for (const Entry& e : entries) event_check.sizes.push_back(e.size);
    EventCheck* events = layout & 0x40 ? &event_check : nullptr;
    // Room for the header and a stream a little larger than the bytes.
    size_t capacity = 64 + 2 * total;
    for (const Entry& e : entries) capacity += e.name.size() + 24;
    if (layout & 0x80) {
        // Too little memory may stop the writer at any allocation.
        const size_t memory = size_t(choice / 10 + 1) * (size_t(3) << 20);
        const WrittenArchive capped = write_archive(level, entries, capacity, memory, events);
        if (capped.result != VORLIX_ERROR_OUT_OF_MEMORY)
            expect(capped.result, VORLIX_OK, "writing with " + std::to_string(memory) + " bytes of memory");
    }
    const WrittenArchive archive = write_archive(level, entries, capacity, writing_memory, events);
    expect(archive.result, VORLIX_OK, "writing " + std::to_string(total) + " bytes at level " + std::to_string(level));

    if (layout & 0x20) {
        // A buffer of exactly the archive's size takes it; one byte less
        // does not.
        const WrittenArchive exact = write_archive(level, entries, archive.bytes.size(), writing_memory, events);
        expect(exact.result, VORLIX_OK, "writing into exactly the archive's size");
        if (exact.bytes != archive.bytes) finding("the same entries give another archive");
        const WrittenArchive short_one =
            write_archive(level, entries, archive.bytes.size() - 1, writing_memory, events);
        expect(short_one.result, VORLIX_ERROR_BUFFER_TOO_SMALL, "writing into one byte less than the archive");
    }
    read_back(archive.bytes, level, entries, data, size, layout & 0x10, events);
}

// Entries larger than this are read to a callback rather than a buffer.
constexpr uint64_t largest_buffer = uint64_t(1) << 20;

bool known_result(vorlix_result r) { return r >= VORLIX_OK && r <= VORLIX_ERROR_WRITE_CALLBACK; }

// After an error the reader keeps giving it, with a place it can have.
void check_error(vorlix_reader* reader, vorlix_result r, const Budget& budget, const std::string& call) {
    if (!known_result(r)) finding(call + " gave an unknown result " + std::to_string(int(r)));
    const char* text = vorlix_result_text(r);
    if (!text || !text[0]) finding("no text for result " + std::to_string(int(r)));
    if (r == VORLIX_ERROR_OUT_OF_MEMORY && !budget.refused)
        finding(call + " ran out of memory that its allocator never refused");
    vorlix_error detail;
    if (vorlix_reader_error(reader, &detail) != r || detail.result != r)
        finding("vorlix_reader_error does not give the result of " + call + ", " + result_name(r));
    const int64_t count = int64_t(vorlix_reader_count(reader));
    if (detail.entry < -1 || detail.entry > count)
        finding("an error placed at entry " + std::to_string(detail.entry) + " of " + std::to_string(count));
    if ((r == VORLIX_ERROR_IO) != (detail.system_errno != 0))
        finding("errno " + std::to_string(detail.system_errno) + " with " + result_name(r));
    if (r == VORLIX_ERROR_HEADER_CORRUPTED ? detail.offset < 0 : detail.offset != -1)
        finding("offset " + std::to_string(detail.offset) + " with " + result_name(r));
    expect(vorlix_reader_skip(reader), r, "skipping after " + call + " failed");
    expect(vorlix_reader_finish(reader), r, "finishing after " + call + " failed");
}

void arbitrary_case(uint8_t choice, const uint8_t* data, size_t size) {
    GuardedBuffer archive(data, size);
    ChunkedSource source{archive.data(), archive.size(), data, size, (choice & 1) != 0};
    const size_t memory = choice & 0x40 && size > 0 ? (size_t(data[size - 1]) + 1) << 18 : reading_memory;
    Budget budget{memory};
    const vorlix_options options = options_for(budget, nullptr);
    vorlix_reader* reader = nullptr;
    const bool from_buffer = (choice & 0x30) == 0x30;
    const vorlix_result created = from_buffer ? vorlix_reader_create_buffer(&reader, archive.data(), size, &options)
                                              : vorlix_reader_create_callback(&reader, read_chunk, &source, &options);
    if (!reader) finding("a reader create call gave no reader: " + result_name(created));
    vorlix_result r = created;
    if (r != VORLIX_OK) check_error(reader, r, budget, "creating the reader");
    const size_t count = vorlix_reader_count(reader);
    const int level = vorlix_reader_level(reader);
    if (r == VORLIX_OK && (level < 0 || level > 9)) finding("a reader of level " + std::to_string(level));
    for (size_t i = 0; i < count && r == VORLIX_OK; ++i) {
        const vorlix_entry* e = vorlix_reader_entry(reader, i);
        if (!e || !e->name) finding("no entry " + std::to_string(i) + " of " + std::to_string(count));
        const ReadWay way = ReadWay(((choice >> 1) + i) & 3);
        const std::string what = "entry " + std::to_string(i) + " of " + std::to_string(e->size) + " bytes";
        if (way == ReadWay::Skip) {
            r = vorlix_reader_skip(reader);
        } else if (way == ReadWay::Buffer && e->size <= largest_buffer) {
            GuardedBuffer out(size_t(e->size));
            r = vorlix_reader_read_buffer(reader, out.data(), out.size());
        } else {
            Collected c{e->size, false, (choice & 8) != 0, {}};
            r = vorlix_reader_read_callback(reader, collect, &c);
            if (r == VORLIX_OK && c.count != e->size)
                finding(what + " decoded without an error to " + std::to_string(c.count) + " bytes");
            if (c.refused && r != VORLIX_ERROR_WRITE_CALLBACK && r != VORLIX_ERROR_DAMAGED &&
                r != VORLIX_ERROR_SIZES_MISMATCH)
                finding("a refused " + what + " gave " + result_name(r));
        }
        if (r != VORLIX_OK) check_error(reader, r, budget, "decoding " + what);
    }
    if (r == VORLIX_OK) {
        r = vorlix_reader_finish(reader);
        if (r != VORLIX_OK) check_error(reader, r, budget, "finishing");
    }
    const uint64_t peak = vorlix_reader_memory_peak(reader);
    vorlix_reader_free(reader);
    check_memory(budget, peak, "a reader of an arbitrary archive");
}

}  // namespace

}  // namespace vorlix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 0x80)
        vorlix::arbitrary_case(data[0], data + 1, size - 1);
    else
        vorlix::written_case(data[0], data + 1, size - 1);
    return 0;
}
