// SPDX-License-Identifier: LGPL-3.0-or-later
#include "driver/set_members.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <tuple>

#ifndef _WIN32
#include <dirent.h>
#endif

#include "driver/printable_name.h"
#include "driver/set_naming.h"
#include "vorlix.h"

namespace vorlix {

namespace {

// Reads a member's header; an empty result on success, else the problem.
// A reader reads the header alone and sets up no tables for it.
std::string read_member(SetMember& member) {
    // Returns the exact word "missing" for a file that isn't there, since find_set_members
    // compares against that text to keep such a part for its later check; other open failures
    // return the system's message.
    FILE* file = fopen(member.file_name.c_str(), "rb");
    if (!file) return errno == ENOENT ? "missing" : strerror(errno);
    vorlix_reader* reader = nullptr;
    const vorlix_result result = vorlix_reader_create_file(&reader, file, nullptr);
    std::string problem;
    if (result == VORLIX_ERROR_NOT_ARCHIVE)
        problem = "not an archive";
    else if (result != VORLIX_OK)
        problem = vorlix_result_text(result);
    if (problem.empty()) {
        member.level = vorlix_reader_level(reader);
        // Names and sizes are pushed in pairs, so index i means the same entry in both. The names
        // are copied into strings and outlive the reader freed below.
        for (size_t i = 0; i < vorlix_reader_count(reader); ++i) {
            const vorlix_entry* entry = vorlix_reader_entry(reader, i);
            member.names.push_back(entry->name);
            member.sizes.push_back(int64_t(entry->size));
        }
    }
    vorlix_reader_free(reader);
    fclose(file);
    return problem;
}

}  // namespace

// Works in stages: read the header of each expected file, choose the id that counts as this set,
// match parts to files, and only then check the pieces of cut files. A true return says only that
// the name has the form of a part's name; the caller must look at set.problems to know whether the
// set can be read.
bool find_set_members(const std::string& name, SetMembers& set) {
    PartName given;
    if (!parse_part_file_name(name, given)) return false;
    set.archive = given.archive;
    set.parts = given.parts;
    // Indexed by the number in the file name less one. An element left at its default, with part
    // 0, marks a file that gave no usable description.
    std::vector<SetEntry> described(size_t(given.parts));
    std::map<uint64_t, int32_t> votes;
    for (int32_t k = 1; k <= given.parts; ++k) {
        SetMember member;
        member.file_name = part_file_name(given.archive, k, given.parts);
        const std::string shown = printable_name(member.file_name.c_str());
        std::string problem = read_member(member);
        SetEntry& entry = described[size_t(k - 1)];
        // The test for no names comes first because names[0] and sizes[0] are read after it.
        if (problem.empty() && (member.names.empty() || !parse_set_entry_name(member.names[0], entry) ||
                                member.sizes[0] != 0))
            problem = "not a part of a set";
        // Past this check entry.part is at most given.parts, which keeps the index into `holder`
        // below within bounds.
        if (problem.empty() && entry.parts != given.parts) {
            char text[80];
            snprintf(text, sizeof text, "a part of a set of %d, not %d (foreign part)", int(entry.parts),
                     int(given.parts));
            problem = text;
        }
        if (problem.empty()) ++votes[entry.id];
        if (!problem.empty()) {
            // A missing part is named once, below.
            if (problem != "missing") set.problems.push_back(shown + ": " + problem);
            // Clears whatever the parsing had already stored, so that the matching loop skips this
            // file by its part 0.
            entry = SetEntry{};
        }
        // Pushed even when the file had a problem, so that members[k - 1] stays the file named as
        // part k.
        set.members.push_back(std::move(member));
    }
    // The set is the one most parts belong to.
    int32_t best = 0;
    // The map runs by ascending id and only a larger count replaces the best, so a tie goes to the
    // lowest id: two parts of id 7 and two of id 9 choose 7.
    for (const auto& [id, count] : votes)
        if (count > best) {
            best = count;
            set.id = id;
        }
    std::vector<int32_t> holder(size_t(given.parts), -1);
    for (int32_t k = 1; k <= given.parts; ++k) {
        const SetEntry& entry = described[size_t(k - 1)];
        if (entry.part == 0) continue;
        const std::string shown = printable_name(set.members[size_t(k - 1)].file_name.c_str());
        char text[120];
        // A file is accepted only if its id is the chosen one and the part it describes is the one
        // in its name. If part 1 was copied over x.2-of-5.vorlix, that file is reported as holding
        // part 1, not 2, and part 2 then has no holder and is reported missing as well.
        if (entry.id != set.id) {
            snprintf(text, sizeof text, ": part %d of another set (foreign part)", int(entry.part));
            set.problems.push_back(shown + text);
        } else if (holder[size_t(entry.part - 1)] >= 0 || entry.part != k) {
            snprintf(text, sizeof text, ": holds part %d, not %d (repeated part)", int(entry.part), int(k));
            set.problems.push_back(shown + text);
        } else {
            holder[size_t(entry.part - 1)] = k - 1;
        }
    }
    // Catches absent files and also those that were there but refused above, so an unreadable part
    // gives two lines: its own problem and this one.
    for (int32_t k = 1; k <= given.parts; ++k)
        if (holder[size_t(k - 1)] < 0) {
            char text[80];
            snprintf(text, sizeof text, "Part %d of %d of ", int(k), int(given.parts));
            set.problems.push_back(text + printable_name(given.archive.c_str()) + " is missing");
        }
    // The piece check needs the names of all parts; with one absent, its pieces would be reported
    // missing one by one.
    if (!set.problems.empty()) return true;

    // Every cut file's pieces, each once.
    std::map<std::string, size_t> cut_index;
    for (int32_t k = 0; k < given.parts; ++k) {
        const SetMember& m = set.members[size_t(k)];
        // Starts at 1 because entry 0 is the describing entry.
        for (size_t i = 1; i < m.names.size(); ++i) {
            PieceName piece;
            if (!parse_piece_name(m.names[i], piece)) continue;
            // The new index is stored only if the name was not in the map; otherwise `at` leads to
            // the CutFile made for an earlier piece. The first cut file gets 0, the second 1.
            auto [at, added] = cut_index.emplace(piece.stored, set.cut_files.size());
            if (added) set.cut_files.push_back({piece.stored, std::vector<int32_t>(size_t(piece.pieces), -1), 0});
            CutFile& cut = set.cut_files[at->second];
            // The piece counts are compared first: parse_piece_name ensures 1 <= piece <= pieces,
            // so equal counts make the index on the right valid.
            if (int32_t(cut.part_of_piece.size()) != piece.pieces || cut.part_of_piece[size_t(piece.piece - 1)] >= 0) {
                set.problems.push_back(printable_name(m.names[i].c_str()) + ": a piece repeated or of another cut");
                continue;
            }
            cut.part_of_piece[size_t(piece.piece - 1)] = k;
            // The sizes of the accepted pieces add up to the size of the whole file.
            cut.size += m.sizes[i];
        }
    }
    // A slot still at -1 was filled by no part. Slots count from 0 and piece names from 1, hence p
    // + 1.
    for (const CutFile& cut : set.cut_files)
        for (size_t p = 0; p < cut.part_of_piece.size(); ++p)
            if (cut.part_of_piece[p] < 0) {
                set.problems.push_back(printable_name(piece_name(cut.stored, int32_t(p + 1),
                                                                 int32_t(cut.part_of_piece.size())).c_str()) +
                                       ": piece missing from the set");
            }
    return true;
}

std::vector<std::string> other_count_parts(const std::string& archive_name, int32_t parts) {
    std::vector<std::string> found;
#ifndef _WIN32
    PartName ours;
    // Building a part's name and parsing it again brings the archive name to the form that parsed
    // names have: "x" becomes "x.vorlix". This also ensures the 7 characters of the extension that
    // are cut off below.
    if (!parse_part_file_name(part_file_name(archive_name, 1, parts), ours)) return found;
    const size_t slash = ours.archive.rfind('/');
    // Keeps its slash, so that directory + d_name has the same form as the stem it is compared
    // with; it is empty for the current directory.
    const std::string directory = slash == std::string::npos ? "" : ours.archive.substr(0, slash + 1);
    // The extension in any case names the same set.
    const std::string stem = ours.archive.substr(0, ours.archive.size() - 7);
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (!listing) return found;
    std::vector<std::tuple<int32_t, int32_t, std::string>> others;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = directory + entry->d_name;
        PartName other;
        // Parts with the same count belong to the new set itself and are passed over.
        if (!parse_part_file_name(name, other) || other.parts == parts) continue;
        if (other.archive.compare(0, other.archive.size() - 7, stem) != 0 || other.archive.size() != ours.archive.size())
            continue;
        others.emplace_back(other.parts, other.part, name);
    }
    closedir(listing);
    // Tuples compare count and part as numbers before the name, so 2-of-12 comes before 10-of-12,
    // which sorting by name would reverse.
    std::sort(others.begin(), others.end());
    for (const auto& other : others) found.push_back(std::get<2>(other));
#else
    (void)archive_name;
    (void)parts;
#endif
    return found;
}

}  // namespace vorlix
