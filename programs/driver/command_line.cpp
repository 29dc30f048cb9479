// SPDX-License-Identifier: LGPL-3.0-or-later
// Usage text, long options, archive-name test and the path rules of the
// command line.
#include "driver/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/level_memory.h"

namespace vorlix {

namespace {

const int32_t default_level = 5;

// On POSIX a backslash and a colon are characters of a name; the Windows
// builds also take '\\' as a separator and "X:" as a drive prefix.
#ifdef _WIN32
bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_drive_prefix(const char* text, int32_t length) { return length >= 2 && text[1] == ':'; }
#else
bool is_separator(char c) { return c == '/'; }
bool is_drive_prefix(const char*, int32_t) { return false; }
#endif

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Adding an option is a row here and a case in the run.
const LongOptionForm long_options[] = {
    {LongOption::List, "--list", "archive.vorlix", 1, 1, "names, sizes, level and ratio"},
    {LongOption::Test, "--test", "archive.vorlix", 1, 1, "decodes every file, writes nothing"},
    {LongOption::Stdout, "--stdout", "archive.vorlix [names...]", 1, -1, "files to standard output"},
    {LongOption::Help, "--help", "", 0, 0, "this text"},
    {LongOption::Version, "--version", "", 0, 0, "program name and version"},
};

// "--list archive.vorlix": the word and what follows it.
std::string option_words(const LongOptionForm& form) {
    return std::string(form.word) + (form.operands[0] ? " " : "") + form.operands;
}

// "-0 through -9, -d, --list, ... or --version".
std::string all_options() {
    std::string text = "-0 through -9, -d";
    const size_t count = sizeof long_options / sizeof long_options[0];
    for (size_t i = 0; i < count; ++i) {
        text += i + 1 == count ? " or " : ", ";
        text += long_options[i].word;
    }
    return text;
}

}  // namespace

void print_usage() {
    const LevelMemory* m = level_memory;
    printf(
        "vorlix " VORLIX_VERSION " - archiver built on context-mixing compression\n"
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
        "level: -0 = store, -1 -2 -3 = faster (uses %d, %d, %d MB)\n"
        "-4 -5 -6 -7 -8 -9 = smaller (uses %d, %d, %d, %d, %d, %d MB)\n"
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
        "\n"
        "Other commands:\n",
        default_level, m[1].most_mb, m[2].most_mb, m[3].most_mb, m[4].most_mb, m[5].most_mb, m[6].most_mb,
        m[7].most_mb, m[8].most_mb, m[9].most_mb);
    // The notes line up with those above; a longer form keeps one space.
    for (const LongOptionForm& form : long_options)
        printf("  vorlix %-27s (%s)\n", option_words(form).c_str(), form.purpose);
    printf("\n");
}

void print_version() { printf("vorlix %s\n", VORLIX_VERSION); }

const LongOptionForm* find_long_option(const char* argument) {
    for (const LongOptionForm& form : long_options)
        if (strcmp(argument, form.word) == 0) return &form;
    return nullptr;
}

bool operands_fit(const LongOptionForm& form, int32_t count) {
    return count >= form.min_operands && (form.max_operands < 0 || count <= form.max_operands);
}

const char* long_option_usage(const LongOptionForm& form) {
    static std::string text;
    text = "Usage: vorlix " + option_words(form) + "\n";
    return text.c_str();
}

const char* invalid_option_message() {
    static const std::string text = "Valid options are " + all_options() + "\n";
    return text.c_str();
}

bool is_archive_name(const char* name) {
    const size_t length = strlen(name);
    if (length <= 7 || name[length - 7] != '.') return false;
    const char* extension = "vorlix";
    for (int32_t i = 0; i < 6; ++i)
        if (lower_ascii(name[length - 6 + i]) != lower_ascii(extension[i])) return false;
    return true;
}

int32_t prepare_input_argument(String& argument) {
#ifdef _WIN32
    char* text = argument.c_str();
    for (int32_t i = 0; i < argument.length(); ++i)
        if (text[i] == '\\') text[i] = '/';
#endif
    while (argument.length() > 0 && argument[argument.length() - 1] == '/') {
        argument.truncate(argument.length() - 1);
    }
    const char* last = strrchr(argument.c_str(), '/');
    if (last) return int32_t(last - argument.c_str()) + 1;
#ifdef _WIN32
    return argument.length() >= 2 && argument[1] == ':' ? 2 : 0;
#else
    // A backslash and a colon are characters of a POSIX name.
    return 0;
#endif
}

void output_directory(const char* archive_argument, const char* given, String& directory) {
    if (given) {
        directory.append(given);
    } else {
        const int32_t length = int32_t(strlen(archive_argument));
        directory.append(archive_argument);
        if (length == 0) {
            directory.append(".");
        } else if (is_separator(archive_argument[length - 1])) {
            directory.truncate(length - 1);
        } else {
            int32_t i = length - 2;
            while (i >= 0 && !is_separator(archive_argument[i])) {
                if (i == 1 && is_drive_prefix(archive_argument, length)) break;
                --i;
            }
            // Cut at the separator, keep a drive prefix, or fall back to ".".
            if (i < 0) {
                directory.assign(".");
            } else {
                const int32_t keep = is_separator(archive_argument[i]) ? i : 2;
                directory.truncate(keep);
            }
        }
    }
    const int32_t n = directory.length();
    if (n > 0 && !(n == 2 && is_drive_prefix(directory.c_str(), n))) directory.append("/");
}

}  // namespace vorlix
