// Usage text, archive-name test and the path rules of the command line.
#include "driver/command_line.h"

#include <cstdio>
#include <cstring>

namespace {

// Holds the usage text and the string rules that turn command-line arguments into a run mode and
// paths. The archive-name test selects extraction even without -d. A compress run passes each
// argument through normalisation, which also yields the offset where its stored name begins; an
// extract run instead builds a directory prefix to which stored names are appended directly. The
// strings count their terminating zero in resize but not in length, so code that shortens one
// writes the zero again.
const int32_t default_level = 5;

bool is_separator(char c) { return c == '/' || c == '\\'; }

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

// The text is a printf format whose one %d takes default_level, so a literal percent sign added
// here must be doubled.
void print_usage() {
    printf(
        "vorlix 0.1 - archiver built on context-mixing compression\n"
#if defined(_WIN32) && defined(VORLIX_WINDOWS_MINIMAL)
        "Packs files into one .vorlix archive, and extracts or compares them.\n"
#else
        "Packs files and directory trees into one .vorlix archive, and extracts or compares them.\n"
#endif
        "\n"
#if defined(_WIN32) && !defined(VORLIX_WINDOWS_MINIMAL)
        "To compress or extract, drop a file or folder on the vorlix icon.\n"
        "The output will be put in the same folder as the input.\n"
        "\n"
        "Or from a command window: "
#endif
        "To compress:\n"
        "  vorlix -level file               (compresses to file.vorlix)\n"
        "  vorlix -level archive files...   (creates archive.vorlix)\n"
        "  vorlix file                      (level -%d, pause when done)\n"
        "level: -0 = store, -1 -2 -3 = faster (uses 21, 28, 42 MB)\n"
        "-4 -5 -6 -7 -8 = smaller (uses 120, 225, 450, 900, 1800 MB)\n"
#if !(defined(_WIN32) && defined(VORLIX_WINDOWS_MINIMAL))
        "You may also compress directories.\n"
#endif
        "\n"
        "To extract or compare:\n"
        "  vorlix -d dir1/archive.vorlix      (extract to dir1)\n"
        "  vorlix -d dir1/archive.vorlix dir2 (extract to dir2)\n"
        "  vorlix archive.vorlix              (extract, pause when done)\n"
        "\n"
        "To view contents: more < archive.vorlix\n"
        "\n",
        default_level);
}

bool is_archive_name(const char* name) {
    const size_t length = strlen(name);
    // The length test comes first because it keeps the index length - 7 from wrapping below zero;
    // it also rejects a bare ".vorlix", which has exactly 7 characters.
    if (length <= 7 || name[length - 7] != '.') return false;
    const char* extension = "vorlix";
    for (int32_t i = 0; i < 6; ++i)
        if (lower_ascii(name[length - 6 + i]) != lower_ascii(extension[i])) return false;
    return true;
}

int32_t prepare_input_argument(TrackedString& argument) {
    char* text = argument.c_str();
    // Must precede the trimming and the strrchr below, which look for '/' alone.
    for (int32_t i = 0; i < argument.length(); ++i)
        if (text[i] == '\\') text[i] = '/';
    while (argument.length() > 0 && argument[argument.length() - 1] == '/') {
        argument.pop_back();
        argument[argument.length()] = 0;
    }
    const char* last = strrchr(argument.c_str(), '/');
    if (last) return int32_t(last - argument.c_str()) + 1;
    // With no '/' left, "C:notes.txt" gives 2, so only "notes.txt" is stored.
    return argument.length() >= 2 && argument[1] == ':' ? 2 : 0;
}

void output_directory(const char* archive_argument, const char* given, TrackedString& directory) {
    if (given) {
        directory.append(given);
    } else {
        const int32_t length = int32_t(strlen(archive_argument));
        directory.append(archive_argument);
        if (length == 0) {
            directory.append(".");
        } else if (is_separator(archive_argument[length - 1])) {
            directory.pop_back();
            directory[length - 1] = 0;
        } else {
            // The last character is known not to be a separator, so the scan starts one before it;
            // a one-character name starts at -1 and falls back to ".".
            int32_t i = length - 2;
            while (i >= 0 && !is_separator(archive_argument[i])) {
                if (i == 1 && archive_argument[1] == ':') break;
                --i;
            }
            // Cut at the separator, keep a drive prefix, or fall back to ".".
            if (i < 0) {
                directory.resize(1);
                directory[0] = 0;
                directory.append(".");
            } else {
                // For "dir1/a.vorlix" i stops at 4 and "dir1" is kept; for "C:a.vorlix" it stops
                // on the colon at 1, and keeping 2 preserves "C:".
                const int32_t keep = is_separator(archive_argument[i]) ? i : 2;
                directory.resize(keep + 1);
                directory[keep] = 0;
            }
        }
    }
    const int32_t n = directory.length();
    // A slash after an empty string or a bare "C:" would turn a relative path into one from the
    // root.
    if (n > 0 && !(n == 2 && directory[1] == ':')) directory.append("/");
}
