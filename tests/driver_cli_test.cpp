// SPDX-License-Identifier: LGPL-3.0-or-later
// The command line as a user meets it: usage text, options, the forms that
// compress or extract, the failures and the exit status. (The pause, which
// waits only at a terminal, is in driver_console_test; here standard input is
// /dev/null.)
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "driver/level_memory.h"
#include "driver_process.h"

using namespace vorlix;

namespace {

using namespace driver_test;

// The memory lines: the larger figure of each level, from the one table.
std::string memory_lines() {
    // Level 0 has no figure here, so the loop starts at 1 and the fixed text names -0 alone.
    std::string text = "level: -0 = store, -1 -2 -3 = faster (uses ";
    for (int level = 1; level <= 9; ++level) {
        text += std::to_string(level_memory[level].most_mb);
        // The separator depends on the level just written: 3 closes the first line and opens the
        // second, 9 closes the second, and the others are followed by a comma.
        text += level == 3 ? " MB)\n-4 -5 -6 -7 -8 -9 = smaller (uses " : level == 9 ? " MB)\n" : ", ";
    }
    return text;
}

// The usage text after its two banner lines.
const std::string usage_body =
    "\n"
    "To compress:\n"
    "  vorlix -level file               (compresses to file.vorlix)\n"
    "  vorlix -level archive files...   (creates archive.vorlix)\n"
    "  vorlix file                      (level -5, pause when done)\n" +
    memory_lines() +
    "You may also compress directories.\n"
    "\n"
    "To extract or compare:\n"
    "  vorlix -d dir1/archive.vorlix      (extract to dir1)\n"
    "  vorlix -d dir1/archive.vorlix dir2 (extract to dir2)\n"
    "  vorlix archive.vorlix              (extract, pause when done)\n"
    "\n"
    "To view contents: more < archive.vorlix\n"
    "\n"
    "Other commands:\n"
    "  vorlix --list archive.vorlix       (names, sizes, level and ratio)\n"
    "  vorlix --test archive.vorlix       (decodes every file, writes nothing)\n"
    "  vorlix --stdout archive.vorlix [names...] (files to standard output)\n"
    "  vorlix --help                      (this text)\n"
    "  vorlix --version                   (program name and version)\n"
    "\n";

// Removes the two banner lines, checking that the first names the program.
std::string after_banner(const std::string& out) {
    const size_t first = out.find('\n');
    // Without a first newline, first + 1 would wrap to 0, so the npos is passed on instead of
    // being searched from.
    const size_t second = first == std::string::npos ? first : out.find('\n', first + 1);
    // A missing second newline must be caught here, since second + 1 would wrap to 0 and return
    // the whole output. The marker text equals no expected usage text, so the comparison fails and
    // shows the reason.
    if (second == std::string::npos || out.substr(0, first).find("vorlix") == std::string::npos) return "<no banner>";
    return out.substr(second + 1);
}

// Time and memory differ from run to run, so only their form is fixed: two decimals for the
// seconds and a whole number of bytes.
const std::regex time_line("Time [0-9]+\\.[0-9][0-9] sec, used [0-9]+ bytes of memory\n");

bool ends_with_time_line(const std::string& out) {
    // Takes the last "Time " and matches everything from there to the end, so text printed after
    // the time line makes the check fail.
    const size_t last = out.rfind("Time ");
    return last != std::string::npos && std::regex_match(out.substr(last), time_line);
}

// The header of a compress run's archive: level and entry lines.
std::string header_of(const fs::path& archive) {
    const std::string bytes = read_file(archive);
    // Keeps the 0x1a that ends the header. If there is none, npos + 1 wraps to 0 and the result is
    // empty, which equals no expected header.
    return bytes.substr(0, bytes.find('\x1a') + 1);
}

TEST(Usage, NoArgumentsPrintsUsage) {
    ScratchDir dir;
    const RunResult r = run(dir.path, {});
    EXPECT_EQ(after_banner(r.out), usage_body);
    // The text is the same as for --help, but a run without arguments counts as failed: status 1
    // here, 0 there.
    EXPECT_EQ(r.status, 1);
}

TEST(Usage, LoneOptionPrintsUsageWithoutPause) {
    ScratchDir dir;
    // A level or -d with no name after it has nothing to work on, so it is handled like an empty
    // command line.
    for (const char* option : {"-3", "-d", "-0"}) {
        const RunResult r = run(dir.path, {option});
        EXPECT_EQ(after_banner(r.out), usage_body) << option;
        EXPECT_EQ(r.status, 1) << option;
    }
    EXPECT_TRUE(fs::is_empty(dir.path));
}

// The project version in CMakeLists.txt, the one source of --version.
std::string project_version() {
    std::smatch m;
    const std::string cmake = read_file(std::string(VORLIX_SOURCE_DIR) + "/CMakeLists.txt");
    return std::regex_search(cmake, m, std::regex("project\\(vorlix VERSION ([0-9.]+)")) ? m[1].str() : "<none>";
}

TEST(LongOptions, HelpAndVersionPrintAndSucceed) {
    ScratchDir dir;
    const RunResult help = run(dir.path, {"--help"});
    EXPECT_EQ(after_banner(help.out), usage_body);
    // after_banner only checks that the first line contains the program name; the exact start with
    // the version is checked here.
    EXPECT_TRUE(help.out.starts_with("vorlix " + project_version() + " - ")) << help.out;
    EXPECT_EQ(help.status, 0);
    const RunResult version = run(dir.path, {"--version"});
    // The whole output is compared, so --version may print neither banner nor usage text.
    EXPECT_EQ(version.out, "vorlix " + project_version() + "\n");
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(LongOptions, WrongOperandsAreAUsageError) {
    ScratchDir dir;
    // Each long option has its own usage line, printed to standard output with status 2, whether
    // operands are missing or too many.
    const struct {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"--help", "x"}, "Usage: vorlix --help\n\n"},
        {{"--version", "x", "y"}, "Usage: vorlix --version\n\n"},
        {{"--list"}, "Usage: vorlix --list archive.vorlix\n\n"},
        {{"--list", "a.vorlix", "b.vorlix"}, "Usage: vorlix --list archive.vorlix\n\n"},
        {{"--test"}, "Usage: vorlix --test archive.vorlix\n\n"},
        {{"--test", "a.vorlix", "b.vorlix"}, "Usage: vorlix --test archive.vorlix\n\n"},
        {{"--stdout"}, "Usage: vorlix --stdout archive.vorlix [names...]\n\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(dir.path, c.args);
        EXPECT_EQ(r.out, c.out) << c.args.size();
        EXPECT_EQ(r.status, 2) << c.out;
    }
}

// Only the exact words are options; anything else is a name, as any other
// argument beginning with a dash, and an option word after the first
// argument is a name too.
TEST(LongOptions, OtherDashWordsAreNames) {
    ScratchDir dir;
    // Near misses of real options: wrong case, a value attached to an option that takes none, a
    // shortened word, a third dash and a trailing space.
    for (const char* word : {"--HELP", "--help=1", "--lis", "---list", "--version "}) {
        const RunResult r = run(dir.path, {word});
        // The word is the only name given and no such file exists, so it is reported as a missing
        // input and the status is 1, not the 2 of a usage error.
        EXPECT_EQ(r.out, std::string(word) + ": not found, skipping...\nNothing to compress\n\n") << word;
        EXPECT_EQ(r.status, 1) << word;
    }
    write_file(dir / "--help", "named");
    write_file(dir / "--lis", "near");
    // Here --help follows the name pack, so it is an input file. Its header line holds the size 5,
    // the length of "named", then a tab and the name.
    RunResult r = run(dir.path, {"-0", "pack", "--help"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(header_of(dir / "pack.vorlix"), "vorlix -0\r\n5\t--help\r\n\x1a");
    // With a file of that name present, the same kind of word that failed above is compressed at
    // the default level 5.
    r = run(dir.path, {"--lis"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(header_of(dir / "--lis.vorlix"), "vorlix -5\r\n4\t--lis\r\n\x1a");
}

TEST(Options, InvalidLetterThrowsOptionMessageWithExitStatusTwo) {
    ScratchDir dir;
    write_file(dir / "a", "x");
    // Covers a bad letter alone, before names and after a valid option, so every option ahead of
    // the names is checked and not just the first. -D shows that case matters.
    const std::vector<std::string> cases[] = {{"-x"}, {"-D"}, {"-x", "a"}, {"-a", "b", "c"}, {"-0", "-x", "a"}};
    for (const auto& args : cases) {
        const RunResult r = run(dir.path, args);
        EXPECT_EQ(r.out, "Valid options are -0 through -9, -d, --list, --test, --stdout, --help or --version\n\n")
            << args[0];
        EXPECT_EQ(r.status, 2) << args[0];
    }
    // File a exists and could have been compressed, so the absence of an archive shows that the
    // bad option stopped the run first.
    EXPECT_FALSE(fs::exists(dir / "a.vorlix"));
}

// A missing or malformed value, or options that contradict each other, stop
// the run before it touches anything.
TEST(Options, MalformedValuesAndClashesAreUsageErrors) {
    ScratchDir dir;
    write_file(dir / "a", "x");
    // This file lets the first case below succeed, where -j comes after a name and is itself an
    // input.
    write_file(dir / "-j", "jj");
    const std::string jobs = "Usage: vorlix -j N or --jobs N (N >= 0) ...\n\n";
    const std::string part = "Usage: vorlix --part K/N (1 <= K <= N) ...\n\n";
    // An empty out marks a case that must succeed; the others give the full text expected on
    // standard output. The first case has to come first, since its archive is examined after the
    // loop.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-0", "a", "-j"}, ""},  // after a name, -j is a name: not a usage error
        {{"-j"}, "-j: a value must follow\n" + jobs},
        {{"-j", "x", "a"}, "-j x: not a number 0 or more\n" + jobs},
        {{"-j-1", "a"}, "-j-1: not a number 0 or more\n" + jobs},
        {{"--jobs=", "a"}, "--jobs=: not a number 0 or more\n" + jobs},
        {{"--jobs", "1234567890", "a"}, "--jobs 1234567890: not a number 0 or more\n" + jobs},
        {{"--part", "0/2", "a"}, "--part 0/2: not K/N with 1 <= K <= N\n" + part},
        {{"--part=3/2", "a"}, "--part=3/2: not K/N with 1 <= K <= N\n" + part},
        {{"--part", "1", "a"}, "--part 1: not K/N with 1 <= K <= N\n" + part},
        {{"--part", "1/", "a"}, "--part 1/: not K/N with 1 <= K <= N\n" + part},
        {{"--files-from"}, "--files-from: a value must follow\nUsage: vorlix --files-from FILE ...\n\n"},
        {{"--stdin", "", "a"}, "--stdin : not a name\nUsage: vorlix --stdin NAME [archive]\n\n"},
        {{"--null", "a"}, "--null applies only with --files-from\n\n"},
        {{"--files-from=-", "--stdin", "s", "a"}, "--stdin and --files-from - cannot both read standard input\n\n"},
        {{"-d", "--list", "a.vorlix"}, "-d and --list cannot be used together\n\n"},
        {{"-d", "-d", "a.vorlix"}, "-d is given twice\n\n"},
        {{"--stdin", "x", "--stdin=y", "a"}, "--stdin is given twice\n\n"},
        {{"-j2", "--jobs", "3", "a"}, "--jobs is given twice\n\n"},
        {{"-3", "-5", "a"}, "-3 and -5 cannot be used together\n\n"},
        {{"-3", "-d", "a.vorlix"}, "-3 and -d cannot be used together\n\n"},
        {{"--test", "-9", "a.vorlix"}, "-9 and --test cannot be used together\n\n"},
        {{"-c", "--stdout", "a.vorlix"}, "-c and --stdout cannot be used together\n\n"},
        {{"--stdin", "s", "-h"}, "--stdin and -h cannot be used together\n\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(dir.path, c.args);
        // The output of the successful case holds a time line that changes from run to run, so
        // only its status is checked.
        if (c.out.empty()) {
            EXPECT_EQ(r.status, 0) << r.out;
            continue;
        }
        EXPECT_EQ(r.out, c.out) << c.args[0];
        // Usage errors go to standard output; standard error must stay empty.
        EXPECT_EQ(r.err, "") << c.args[0];
        EXPECT_EQ(r.status, 2) << c.out;
    }
    // File a exists, so it names the archive and is also the first input, giving a of 1 byte and
    // -j of 2. A later case that wrongly ran with a as its name would have replaced this archive.
    EXPECT_EQ(header_of(dir / "a.vorlix"), "vorlix -0\r\n1\ta\r\n2\t-j\r\n\x1a") << "only the first case runs";
}

// Options go before the names in any order; "--" ends them, so that a name
// may begin with a dash; -h is --help.
TEST(Options, OptionsBeforeNamesAndDoubleDash) {
    ScratchDir dir;
    write_file(dir / "-x", "dash");
    write_file(dir / "-d", "dee");
    // Without the "--", -x would be rejected as an invalid option letter.
    RunResult r = run(dir.path, {"--", "-x"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(header_of(dir / "-x.vorlix"), "vorlix -5\r\n4\t-x\r\n\x1a");
    // After the first "--", -d is a plain name: it names the archive and, as the file exists, is
    // also the first input.
    r = run(dir.path, {"-0", "--", "-d", "-x", "--"});
    EXPECT_EQ(r.status, 1) << r.out;  // the second "--" is a name, and no file has it
    EXPECT_TRUE(r.out.starts_with("--: not found, skipping...\n")) << r.out;
    // The missing input makes the status 1, yet the archive is still written with the files that
    // were found.
    EXPECT_EQ(header_of(dir / "-d.vorlix"), "vorlix -0\r\n3\t-d\r\n4\t-x\r\n\x1a");

    // The name -d.vorlix needs no "--" before it, because it is not read as the option -d.
    r = run(dir.path, {"--quiet", "--list", "-d.vorlix"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" -x\n"), std::string::npos) << r.out;
    r = run(dir.path, {"--", "--list"});  // a name now
    EXPECT_EQ(r.out, "--list: not found, skipping...\nNothing to compress\n\n");
    EXPECT_EQ(r.status, 1);

    const RunResult help = run(dir.path, {"-h"});
    EXPECT_EQ(after_banner(help.out), usage_body);
    EXPECT_EQ(help.status, 0);
    // -h follows the operand rule of --help, and the usage line names the long form.
    const RunResult extra = run(dir.path, {"-h", "x"});
    EXPECT_EQ(extra.out, "Usage: vorlix --help\n\n");
    EXPECT_EQ(extra.status, 2);
}

TEST(Options, LongOrLoneDashIsANameNotAnOption) {
    ScratchDir dir;
    write_file(dir / "-", "dash file");
    // A dash with nothing after it is no option, so the file is compressed at level 5; 9 is the
    // length of "dash file".
    const RunResult r = run(dir.path, {"-"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(header_of(dir / "-.vorlix"), "vorlix -5\r\n9\t-\r\n\x1a");

    // Levels have a single digit, so -10 is neither level 1 with something after it nor an invalid
    // option, but a name that no file has.
    const RunResult missing = run(dir.path, {"-10"});
    EXPECT_EQ(missing.out, "-10: not found, skipping...\nNothing to compress\n\n");
    EXPECT_EQ(missing.status, 1);
}

TEST(CompressForms, ArchiveNameAndInputsFollowTheArguments) {
    ScratchDir dir;
    write_file(dir / "notes.txt", "note");
    write_file(dir / "a", "aa");
    write_file(dir / "b", "bbb");

    // With one name, the archive takes that name plus .vorlix, while the header stores the name
    // without the extension.
    RunResult r = run(dir.path, {"-3", "notes.txt"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(header_of(dir / "notes.txt.vorlix"), "vorlix -3\r\n4\tnotes.txt\r\n\x1a");

    // The archive name that names nothing is passed over silently.
    r = run(dir.path, {"-3", "pack", "a", "b"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(header_of(dir / "pack.vorlix"), "vorlix -3\r\n2\ta\r\n3\tb\r\n\x1a");
    EXPECT_EQ(r.out.find("not found"), std::string::npos);
    // The count covers the inputs only; pack, which names just the archive, is not among them.
    EXPECT_TRUE(r.out.starts_with("Creating archive pack.vorlix with 2 file(s)...\n")) << r.out;

    // An existing archive-name path is the first input.
    write_file(dir / "pack2/c", "cccc");
    r = run(dir.path, {"-1", "pack2", "a"});
    // The directory pack2 is replaced by the file found in it, stored with its path, and the
    // entries keep the order of the arguments.
    EXPECT_EQ(header_of(dir / "pack2.vorlix"), "vorlix -1\r\n4\tpack2/c\r\n2\ta\r\n\x1a");

    // A trailing slash is removed before the names are taken.
    write_file(dir / "docs/sub/d", "dd");
    r = run(dir.path, {"-2", "tree", "docs/"});
    // Files below subdirectories are found too; the directories themselves get no entry.
    EXPECT_EQ(header_of(dir / "tree.vorlix"), "vorlix -2\r\n2\tdocs/sub/d\r\n\x1a");
    // An archive name with trailing slashes names the archive beside the
    // directory, not one hidden inside it.
    r = run(dir.path, {"-0", "docs//"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(header_of(dir / "docs.vorlix"), "vorlix -0\r\n2\tdocs/sub/d\r\n\x1a");
    EXPECT_FALSE(fs::exists(dir / "docs/.vorlix"));

    // Without an option: level 5.
    r = run(dir.path, {"a"});
    EXPECT_EQ(header_of(dir / "a.vorlix"), "vorlix -5\r\n2\ta\r\n\x1a");
    EXPECT_TRUE(ends_with_time_line(r.out)) << r.out;
    // The rule for an existing first name holds without a level option as well: b names the
    // archive and is also stored in it.
    r = run(dir.path, {"b", "a"});
    EXPECT_EQ(header_of(dir / "b.vorlix"), "vorlix -5\r\n3\tb\r\n2\ta\r\n\x1a");
}

TEST(CompressForms, ReportsTotalsAndArchiveSize) {
    ScratchDir dir;
    write_file(dir / "t.txt", text_bytes(100));
    const RunResult r = run(dir.path, {"-0", "t.txt"});
    ASSERT_EQ(r.status, 0);
    // Level 0 adds 5 bytes to the data here, so 100 bytes become 105.
    const std::string expected_start = "Creating archive t.txt.vorlix with 1 file(s)...\nt.txt 100 -> 105\n";
    EXPECT_EQ(r.out.substr(0, expected_start.size()), expected_start);
    const long archive_size = long(fs::file_size(dir / "t.txt.vorlix"));
    // The archive is the header followed by that 105-byte stream, with nothing after it.
    EXPECT_EQ(archive_size, long(archive_header(0, {{"t.txt", text_bytes(100)}}).size()) + 105);
    // The totals line sets the input against the whole archive, header included, so its second
    // number is larger than the 105 shown for the file.
    EXPECT_NE(r.out.find("100 -> " + std::to_string(archive_size) + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(ends_with_time_line(r.out)) << r.out;
}

TEST(ExtractForms, ExtensionOrOptionSelectsExtraction) {
    ScratchDir dir;
    // The same bytes are written under three names, so only the name and the options decide what
    // each run does.
    const std::string archive = level0_archive({{"f.txt", "stored"}});
    write_file(dir / "in/X.VORLIX", archive);
    write_file(dir / "in/plain_name", archive);
    write_file(dir / "in/L.vorlix", archive);

    // Upper-case extension, single argument: into the archive's directory.
    RunResult r = run(dir.path, {"in/X.VORLIX"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir / "in/f.txt"), "stored");
    // The output path carries the directory of the archive, in/, although the entry is stored as
    // f.txt, and the level shown comes from the header.
    EXPECT_TRUE(r.out.starts_with("Extracting 1 file(s) from in/X.VORLIX -0\nExtracting in/f.txt 6 -> done\n"))
        << r.out;
    EXPECT_TRUE(ends_with_time_line(r.out)) << r.out;

    // -d with a name without the extension, into a given directory.
    r = run(dir.path, {"-d", "in/plain_name", "elsewhere"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir / "elsewhere/f.txt"), "stored");

    // A level option before an archive name extracts; the level is the header's.
    r = run(dir.path, {"-7", "in/L.vorlix", "lv", "ignored"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with("Extracting 1 file(s) from in/L.vorlix -0\n")) << r.out;
    // The third name does not restrict the extraction: f.txt is written although "ignored" does
    // not name it. Only the form with -d selects entries by name.
    EXPECT_EQ(read_file(dir / "lv/f.txt"), "stored");
    EXPECT_FALSE(fs::exists(dir / "ignored"));
    EXPECT_TRUE(ends_with_time_line(r.out)) << r.out;
}

TEST(ExtractForms, ZeroFileArchiveEndsNormally) {
    ScratchDir dir;
    // The header has a level line and its end mark but no entry lines, and no data follows it.
    write_file(dir / "z.vorlix", "vorlix -5\r\n\x1a");
    const RunResult r = run(dir.path, {"-d", "z.vorlix"});
    EXPECT_EQ(r.status, 0);
    // The time line comes right after the first line, so no per-file line was printed.
    EXPECT_TRUE(r.out.starts_with("Extracting 0 file(s) from z.vorlix -5\nTime ")) << r.out;
    EXPECT_TRUE(ends_with_time_line(r.out)) << r.out;
}

TEST(BadInput, EachFailureIsReportedAndEndsWithStatusOne) {
    ScratchDir dir;
    write_file(dir / "text", "just some text\n");
    // The signature must be in lower case, unlike the extension, which may be in either.
    write_file(dir / "upper.vorlix", "VORLIX -5\r\n\x1a");
    // The entry line ends in a bare newline without the \r. The file is 11 + 4 + 1 = 16 bytes
    // long, so the 16 in the expected message is its end.
    write_file(dir / "lf.vorlix", "vorlix -5\r\n3\ta\n\x1a");
    write_file(dir / "a", "a");
    fs::create_directories(dir / "empty_dir");
    // Problems with names and archive contents are expected on standard output, errors reported by
    // the system on standard error. In the case with missing1 and missing2 only the second is
    // reported, since the first is taken as the archive name.
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } cases[] = {
        {{"-0", "empty_dir/"}, "empty_dir: the directory holds no file, skipping...\nNothing to compress\n\n", ""},
        {{"-d", "text"}, "text: not a vorlix file\n", ""},
        {{"-d", "upper.vorlix", "o"}, "upper.vorlix: not a vorlix file\n", ""},
        {{"lf.vorlix", "o"}, "Extracting 1 file(s) from lf.vorlix -5\nlf.vorlix: header corrupted at 16\n", ""},
        {{"-d", "absent", "o"}, "", "absent: No such file or directory\n"},
        {{"absent.vorlix", "o"}, "", "absent.vorlix: No such file or directory\n"},
        {{"-0", "no_dir/pack", "a"}, "", "no_dir/pack.vorlix: No such file or directory\n"},
        {{"-0", "missing1", "missing2"}, "missing2: not found, skipping...\nNothing to compress\n\n", ""},
        {{"-0", "missing/"}, "missing: not found, skipping...\nNothing to compress\n\n", ""},
    };
    for (const auto& c : cases) {
        const RunResult r = run(dir.path, c.args);
        EXPECT_EQ(r.out, c.out) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
        EXPECT_EQ(r.status, 1) << c.args[1];
    }
    // Several cases name o as the output directory; a run that fails on opening the archive or
    // reading its header must not create it.
    EXPECT_FALSE(fs::exists(dir / "o"));
}

// A FIFO argument gets the one message that says what it is.
TEST(BadInput, MissingOrSpecialInputBesideOthersStillArchivesButFails) {
    ScratchDir dir;
    write_file(dir / "a", "aaa");
    // Nothing ever writes to this pipe, so a run that opened it for ordinary reading would wait
    // forever.
    mkfifo((dir / "pipe").c_str(), 0644);
    fs::create_directories(dir / "empty_dir");
    // The name pack is not reported, because it only names the archive; the same absence in a
    // later argument, gone, is a problem and makes the status 1.
    const RunResult r = run(dir.path, {"-0", "pack", "a", "gone", "pipe", "empty_dir"});
    EXPECT_EQ(r.status, 1);
    // The skipped names are reported in argument order and before the archive is created, so the
    // count on the last line is already the final one.
    const std::string expected =
        "gone: not found, skipping...\n"
        "pipe: not a regular file (a FIFO), skipping...\n"
        "empty_dir: the directory holds no file, skipping...\n"
        "Creating archive pack.vorlix with 1 file(s)...\n";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    EXPECT_EQ(header_of(dir / "pack.vorlix"), "vorlix -0\r\n3\ta\r\n\x1a");
    EXPECT_TRUE(ends_with_time_line(r.out)) << r.out;
}

TEST(BadInput, ArchiveWriteFailureEndsTheRun) {
    ScratchDir dir;
    write_file(dir / "t.txt", text_bytes(3990));
    // The limit passes the block's temporary stream (3995 bytes) but not the
    // archive (header and stream), or not even the header.
    const struct {
        const char* level;
        long limit;
    } cases[] = {{"-0", 4000}, {"-1", 10}};
    for (const auto& c : cases) {
        const RunResult r = run(dir.path, {c.level, "t.txt"}, c.limit);
        EXPECT_EQ(r.status, 1) << c.level;
        EXPECT_EQ(r.err, "t.txt.vorlix: File too large\n") << c.level;
        // The closing time line belongs to runs that reach their end, so it must be missing here.
        EXPECT_EQ(r.out.find("Time "), std::string::npos) << c.level << r.out;
    }
}

// --quiet: standard output stays empty, every problem reaches standard
// error, and the exit status is the normal run's. (--list prints what was
// asked.)
TEST(Conventions, QuietRunsPrintOnlyTheirProblems) {
    ScratchDir dir;
    write_file(dir / "a", "aaaa");
    write_file(dir / "d/b", "bb");
    mkfifo((dir / "fifo").c_str(), 0644);
    const std::string archive = level0_archive({{"a", "aaaa"}, {"d/b", "bb"}});
    // Dropping three bytes from the end leaves the header whole and damages the data of the last
    // entry, d/b, which the message below names as the first file affected.
    write_file(dir / "cut.vorlix", archive.substr(0, archive.size() - 3));
    // The cases build on each other and must stay in this order: the first creates pack.vorlix,
    // the second extracts it into out, and the third finds those files there and compares them.
    const struct {
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        {{"--quiet", "-0", "pack", "a", "d", "missing", "fifo"},
         "missing: not found, skipping...\nfifo: not a regular file (a FIFO), skipping...\n", 1},
        {{"-d", "--quiet", "pack.vorlix", "out"}, "", 0},
        {{"--quiet", "pack.vorlix", "out"}, "", 0},  // compared, identical
        {{"--quiet", "--test", "pack.vorlix"}, "", 0},
        {{"--quiet", "--test", "cut.vorlix"},
         "Testing d/b 2 -> not decoded (more than the rest of the archive can hold)\n"
         "a: not verified: the archive is damaged and holds no checksum of it\n"
         "cut.vorlix: archive truncated or damaged, first file affected: d/b\n",
         1},
        {{"--quiet", "--stdout", "pack.vorlix", "nope"}, "nope: not found in pack.vorlix\n", 1},
        {{"--quiet", "-x"}, "Valid options are -0 through -9, -d, --list, --test, --stdout, --help or --version\n\n", 2},
        {{"--quiet", "-0", "nothing"}, "nothing: not found, skipping...\nNothing to compress\n\n", 1},
    };
    for (const auto& c : cases) {
        const RunResult r = run(dir.path, c.args);
        EXPECT_EQ(r.out, "") << c.args[2];
        // These are messages a normal run prints on standard output, such as "not found,
        // skipping"; with --quiet they must all move to standard error.
        EXPECT_EQ(r.err, c.err) << c.args[2];
        EXPECT_EQ(r.status, c.status) << c.args[2];
    }
    EXPECT_EQ(read_file(dir / "out/d/b"), "bb");
    // The length stays 4 and only the second byte changes, so the comparison must look at the
    // content. Positions count from 0, which gives 1, with 98 for the b in the file and 97 for the
    // a in the archive.
    write_file(dir / "out/a", "abaa");
    RunResult r = run(dir.path, {"--quiet", "pack.vorlix", "out"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Comparing out/a 4 -> differ at 1: file=98 archive=97\n");
    EXPECT_EQ(r.status, 1);
    r = run(dir.path, {"--quiet", "--list", "pack.vorlix"});
    EXPECT_TRUE(r.out.starts_with("Listing 2 file(s) from pack.vorlix -0\n")) << r.out;
    EXPECT_EQ(r.status, 0);
}

// A run that does something other than what a reader of its command line
// might expect says so: the level before an archive's name, names after its
// output directory, an archive replaced, the root directory, an empty
// directory, an output directory that cannot be made.
TEST(NoSilentWrongAction, EachSurpriseIsNamed) {
    ScratchDir dir;
    write_file(dir / "a", "aa");
    // A regular file standing where a directory is wanted, so creating the output directory fails
    // both at this path and below it.
    write_file(dir / "file", "f");
    fs::create_directories(dir / "empty");
    write_file(dir / "p.vorlix", level0_archive({{"a", "aa"}}));
    // Order matters for the two runs that create q.vorlix: the second must find the archive of the
    // first to report that it replaces it. The case with -2 extracts into the current directory,
    // where a already holds the same bytes, so it compares instead of writing.
    const struct {
        std::vector<std::string> args;
        std::string out_start;  // standard output begins with it
        std::string err;
        int status;
    } cases[] = {
        {{"-7", "p.vorlix", "lv"}, "Extracting 1 file(s) from p.vorlix -0\n",
         "-7 ignored: p.vorlix is an archive, so it is extracted into lv/\n", 0},
        {{"-2", "p.vorlix"}, "Extracting 1 file(s) from p.vorlix -0\nComparing ./a 2 -> identical",
         "-2 ignored: p.vorlix is an archive, so it is extracted into ./\n", 0},
        {{"p.vorlix", "x", "one", "two"}, "Extracting 1 file(s) from p.vorlix -0\n",
         "one and the names after it ignored: to extract only some files, use vorlix -d p.vorlix x one...\n", 0},
        {{"-0", "q", "a"}, "Creating archive q.vorlix", "", 0},
        {{"-0", "q", "a"}, "Replacing the existing q.vorlix\nCreating archive q.vorlix", "", 0},
        {{"-0", "r", "/", "a"}, "/: names the root directory, which has no name to store, skipping...\n", "", 1},
        {{"-0", "//"}, "/: names the root directory, which has no name to store, skipping...\nNothing to compress\n",
         "", 1},
        {{"-0", "s", "empty", "a"}, "empty: the directory holds no file, skipping...\n", "", 1},
        {{"-d", "p.vorlix", "file/sub"}, "", "file/sub: cannot create the output directory: Not a directory\n", 1},
        {{"p.vorlix", "file"}, "", "file: cannot create the output directory: Not a directory\n", 1},
    };
    for (const auto& c : cases) {
        const RunResult r = run(dir.path, c.args);
        // Standard output is checked only at its start, because the time line at its end varies;
        // standard error is compared whole, so an empty err means no notice at all.
        EXPECT_TRUE(r.out.starts_with(c.out_start)) << c.args[1] << ":\n" << r.out;
        EXPECT_EQ(r.err, c.err) << c.args[1];
        EXPECT_EQ(r.status, c.status) << c.args[1] << r.out;
    }
    EXPECT_EQ(read_file(dir / "lv/a"), "aa");
    // The root directory was skipped and made the run fail, but the input beside it was still
    // archived.
    EXPECT_EQ(header_of(dir / "r.vorlix"), "vorlix -0\r\n2\ta\r\n\x1a");
    EXPECT_FALSE(fs::exists(dir / "one"));
    // Names after the output directory must have no effect, neither as directories of their own
    // nor as entries below x.
    EXPECT_FALSE(fs::exists(dir / "x/one"));
}

// -d ARCHIVE DIR NAMES... writes only the entries stored under the names; a
// name the archive does not hold is reported and fails the run, the others
// are still written.
TEST(Conventions, SelectiveExtractionWritesOnlyTheNamedEntries) {
    ScratchDir dir;
    write_file(dir / "p.vorlix", level0_archive({{"a", "aa"}, {"d/b", "bbb"}, {"d/c", "c"}, {"e", "ee"}}));
    // The lists in written must be sorted, as the names found on disk are sorted before the
    // comparison: asking for e and a gives a, e. A name given twice is written once.
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> written;
        int status;
    } cases[] = {
        {{"d/b"}, {"d/b"}, 0},
        {{"e", "a"}, {"a", "e"}, 0},
        {{"d/c", "nope", "d/c"}, {"d/c"}, 1},
        {{"d"}, {}, 1},  // a directory's name is no stored name
    };
    int run_number = 0;
    for (const auto& c : cases) {
        // Each case gets its own directory, so files left by an earlier case are neither counted
        // nor compared with the archive.
        const std::string out = "out" + std::to_string(run_number++);
        std::vector<std::string> args{"-d", "p.vorlix", out};
        args.insert(args.end(), c.names.begin(), c.names.end());
        const RunResult r = run(dir.path, args);
        EXPECT_EQ(r.status, c.status) << out << r.out;
        std::vector<std::string> written;
        // When no name matches, the directory may not exist, and the iterator would throw on a
        // missing path.
        if (fs::exists(dir / out))
            for (const auto& e : fs::recursive_directory_iterator(dir / out))
                if (e.is_regular_file()) written.push_back(fs::relative(e.path(), dir / out).string());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.written) << out;
        // Each failing case has a name the archive does not hold, d among them, although entries
        // are stored below d/.
        if (c.status == 1) {
            EXPECT_NE(r.out.find(": not found in p.vorlix\n"), std::string::npos) << r.out;
        }
    }
    EXPECT_EQ(read_file(dir / "out0/d/b"), "bbb");
}

}  // namespace
