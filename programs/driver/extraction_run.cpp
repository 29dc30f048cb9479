// SPDX-License-Identifier: LGPL-3.0-or-later
// The extract run: one coder over all stored files in header order, and the
// files taken back when the archive turns out damaged.
#include "driver/extraction_run.h"

#include <cstring>

#include "driver/run_end.h"
#include "driver/printable_name.h"
#include "driver/checksum_check.h"
#include "driver/checksum_list.h"
#include "driver/coding_options.h"
#include "driver/extraction.h"
#include "driver/extraction_output.h"
#include "driver/platform.h"
#include "driver/run_progress.h"
#include "driver/progress.h"

namespace vorlix {

namespace {

// What the run did with each file, for taking it back.
enum FileFate : uint8_t { Untouched, Written, ComparedIdentical, Decoded };

struct ExtractionRun {
    const char* archive_name;
    const char* directory;
    int32_t directory_length;
    const Array<const char*>& file_names;
    ChecksumCheck& checks;
    Array<uint8_t> fates;
    Array<FileIdentity> written;  // the file each Written one created

    // The output path of file i: the directory and the stored name.
    void path_of(int32_t i, String& path) const {
        path.assign(directory);
        path.append(file_names[i]);
    }

    // Files `first` to `last` came out of the damaged part of the archive:
    // those written are removed where they still are what this run created
    // (found from the output directory `output` holds), those compared were compared with wrong
    // bytes, those tested or written to the data stream were decoded from
    // them. Every earlier file the run wrote, compared or decoded that no
    // checksum proved is reported as not verified and kept. Then the damage
    // message, `what` followed by the path of file `named` (none where it is
    // -1), ends the run.
    [[noreturn]] void take_back(LastDirectory& output, int32_t first, int32_t last, const char* what,
                                int32_t named) {
        String path;
        for (int32_t i = 0; i <= last; ++i) {
            if (fates[i] == Untouched || checks.proven(i)) continue;
            path_of(i, path);
            const std::string shown = printable_name(path.c_str());
            // Those before `first` came before the damage showed, but it
            // may have begun in any of them.
            if (i < first) {
                printf("%s: not verified: the archive is damaged and holds no checksum of it\n", shown.c_str());
                continue;
            }
            if (fates[i] == Written) {
                const Removal removal = remove_extracted_file(output, path.c_str(), directory_length, written[i]);
                if (removal == Removal::Removed)
                    printf("Removed %s: it came from the damaged part of the archive\n", shown.c_str());
                if (removal == Removal::Moved)
                    printf("%s: file seems to have been moved, not removing\n", shown.c_str());
            }
            if (fates[i] == ComparedIdentical)
                printf("%s: not verified: it was compared with the damaged part of the archive\n", shown.c_str());
            if (fates[i] == Decoded)
                printf("%s: not verified: it was decoded from the damaged part of the archive\n", shown.c_str());
        }
        std::string shown_name;
        if (named >= 0) {
            path_of(named, path);
            shown_name = printable_name(path.c_str());
        }
        printf("%s: %s%s\n", printable_name(archive_name).c_str(), what, shown_name.c_str());
        end_run("");
    }
};

// What the entry's bytes are for in a run that keeps no files.
EntryUse use_of(const ExtractionMode& mode, int32_t i) {
    if (mode.kind == ExtractionKind::Test) return EntryUse::Test;
    return !mode.selected || (*mode.selected)[i] ? EntryUse::Write : EntryUse::Pass;
}

}  // namespace

bool extract_all(vorlix_reader* reader, const char* archive_name, const ExtractionMode& mode,
                 const Array<const char*>& file_names, const Array<int64_t>& file_sizes) {
    const int32_t count = file_names.size();
    ChecksumCheck checks(count, file_names);
    ExtractionRun run{archive_name, mode.directory, int32_t(strlen(mode.directory)), file_names, checks,
                      Array<uint8_t>(count),
                      Array<FileIdentity>(mode.kind == ExtractionKind::Files ? count : 0)};
    // A selection is decoded on to the end of the archive too, so that
    // damage after its last entry is found.
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) total += file_sizes[i];
    // Where the reader found that damage may have begun.
    const auto first_affected = [&] {
        vorlix_error error;
        vorlix_reader_error(reader, &error);
        note_coding_peak(vorlix_reader_memory_peak(reader));
        return int32_t(error.entry);
    };
    bool all_done = true;
    String path;
    LastDirectory last;
    start_progress(total);
    // A selection too is decoded to the archive's end, so that damage after
    // its last entry is found.
    for (int32_t i = 0; i < count; ++i) {
        start_file_progress(file_sizes[i]);
        run.path_of(i, path);
        const EntryWatch* const watch = checks.begin(i);
        FileOutcome outcome;
        if (mode.kind == ExtractionKind::Files && use_of(mode, i) != EntryUse::Pass) {
            const ExtractResult result =
                extract_or_compare(last, path.c_str(), run.directory_length, file_sizes[i], reader, watch);
            outcome = result.outcome;
            if (outcome == FileOutcome::Done) run.fates[i] = result.written ? Written : ComparedIdentical;
            if (result.written) run.written[i] = result.identity;
        } else {
            // The checksum list is data only when asked for by name.
            const EntryUse use = i == 0 && checks.listed && !mode.selected && mode.kind == ExtractionKind::Stdout
                                     ? EntryUse::Pass
                                     : use_of(mode, i);
            outcome = decode_entry(path.c_str(), file_sizes[i], reader, use, mode.data, watch);
            if (outcome == FileOutcome::Done && use != EntryUse::Pass) run.fates[i] = Decoded;
        }
        // Where every file before this one matched its checksum, the damage
        // lies in this one.
        const bool proven_before = checks.usable && checks.proven_before(i);
        if (outcome == FileOutcome::ArchiveDamaged) {
            if (checks.verdicts[i] == ChecksumVerdict::Differs)
                printf("%s: SHA-256 differs from the one in %s: the file or the list is damaged\n",
                       printable_name(path.c_str()).c_str(), checksum_list_name);
            // A file that failed its checksum is damage the reader did not see.
            const int32_t seen = first_affected();
            const int32_t first = proven_before || seen < 0 ? i : seen;
            run.take_back(last, first, i, "archive truncated or damaged, first file affected: ", first);
        }
        // The file before this one took a number of bytes its segments do
        // not have: it is wrong too.
        if (outcome == FileOutcome::SizesMismatch)
            run.take_back(last, proven_before ? i : first_affected(), i,
                          "damaged archive: stored sizes do not fit the coded stream at ", i);
        if (outcome != FileOutcome::SizesMismatch) checks.verdict(i);
        if (i == 0 && checks.listed && !checks.usable && outcome != FileOutcome::ArchiveDamaged)
            printf("%s: not a checksum list of this archive's files: they are not verified\n",
                   printable_name(path.c_str()).c_str());
        all_done &= outcome == FileOutcome::Done;
    }
    note_coding_peak(vorlix_reader_memory_peak(reader));
    // The last file with bytes ended before its segments did.
    if (vorlix_reader_finish(reader) == VORLIX_ERROR_DAMAGED) {
        const int32_t first = checks.usable && checks.proven_before(count) ? count : first_affected();
        run.take_back(last, first, count - 1, "damaged archive: bytes left over after the last file", -1);
    }
    if (checks.usable)
        printf("%d file(s) match their SHA-256 in %s\n", count - 1, checksum_list_name);
    if (mode.kind == ExtractionKind::Test) printf("%s: archive OK\n", printable_name(archive_name).c_str());
    return all_done;
}

}  // namespace vorlix
