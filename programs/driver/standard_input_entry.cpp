// SPDX-License-Identifier: LGPL-3.0-or-later
// Standard input spooled to a nameless temporary file and coded as one entry.
#include "driver/standard_input_entry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "driver/run_end.h"
#include "driver/compress_file.h"
#include "driver/console.h"
#include "driver/interrupt_cleanup.h"
#include "driver/printable_name.h"
#include "driver/progress.h"

namespace vorlix {

namespace {

// Turns standard input into an archive entry in two steps. spool_standard_input checks the name,
// copies and counts the data, and adds size and name to the header's list; compress_standard_input
// then codes the copy through the writer. StandardInputEntry carries the open file and its size
// between the two and closes the file when destroyed. A failure while spooling prints a message
// and ends the run, whereas coding returns its result to the caller.
[[noreturn]] void fail_with_system_error(const std::string& name) {
    print_system_error(name.c_str());
    end_run("");
}

const char* temporary_directory() {
    const char* directory = getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return directory && directory[0] ? directory : "/tmp";
}

// A new temporary file in `directory`, open for update, whose name is gone
// before anything is written to it.
FILE* create_spool(const char* directory) {
#ifdef _WIN32
    (void)directory;
    return tmpfile();
#else
    std::string name = std::string(directory) + "/vorlix-stdin.XXXXXX";
    // Held until the name is removed, since an interrupt between mkstemp and unlink would leave
    // the file behind.
    hold_interrupts();
    const int fd = mkstemp(name.data());
    // unlink and release_interrupts may change errno, so the value from mkstemp is kept for the
    // caller's message.
    const int error = errno;
    if (fd >= 0) unlink(name.c_str());
    release_interrupts();
    if (fd < 0) {
        errno = error;
        return nullptr;
    }
    FILE* const spool = fdopen(fd, "wb+");
    // fdopen owns the descriptor only when it succeeds; otherwise it must be closed here.
    if (!spool) close(fd);
    return spool;
#endif
}

void check_stored_name(const char* name, const String& list_text) {
    const std::string shown = printable_name(name);
    const size_t length = strlen(name);
    if (vorlix_name_check(name) != VORLIX_NAME_OK || name[length - 1] == '/') {
        printf("--stdin %s: name cannot be stored (it must be relative, without \"..\", control characters or a "
               "trailing '/')\n",
               shown.c_str());
        end_run("");
    }
    // The 24 leaves room for the rest of the entry's line: up to 19 digits of size, a tab, CR and
    // LF.
    if (int64_t(length) + 24 > VORLIX_MAX_HEADER_LINE) {
        printf("--stdin %s: name too long to be stored\n", shown.c_str());
        end_run("");
    }
    // The tab in front and the CR LF behind make this match whole names only: "b.txt" is not found
    // in "a/b.txt".
    if (strstr(list_text.c_str(), ("\t" + std::string(name) + "\r\n").c_str())) {
        printf("--stdin %s: stored name taken by an input file\n", shown.c_str());
        end_run("");
    }
}

}  // namespace

StandardInputEntry::~StandardInputEntry() {
    if (spool) fclose(spool);
}

void spool_standard_input(const char* stored_name, String& list_text, String& name_list,
                          StandardInputEntry& entry) {
    check_stored_name(stored_name, list_text);
    if (input_is_terminal()) {
        printf("--stdin: standard input is a terminal; give the data through a pipe or a file\n");
        end_run("");
    }
#ifdef _WIN32
    // Text mode would turn CR LF into LF and take 0x1A for the end of the input.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    const char* const directory = temporary_directory();
    const std::string spooling = std::string("spooling standard input to ") + directory;
    entry.stored_name = stored_name;
    entry.spool = create_spool(directory);
    if (!entry.spool) fail_with_system_error(spooling);
    static char buffer[1 << 16];
    for (;;) {
        const size_t n = fread(buffer, 1, sizeof buffer, stdin);
        if (n > 0 && fwrite(buffer, 1, n, entry.spool) != n) fail_with_system_error(spooling);
        entry.size += int64_t(n);
        // A short read means either the end or an error; ferror tells them apart after the loop.
        if (n < sizeof buffer) break;
    }
    if (ferror(stdin)) fail_with_system_error("standard input");
    // Buffered bytes may reach the disk only now, so a full disk can show up here even though each
    // fwrite succeeded.
    if (fflush(entry.spool) != 0) fail_with_system_error(spooling);
    rewind(entry.spool);
    const std::string line = std::to_string(entry.size) + "\t" + stored_name + "\r\n";
    // This has to wait until the data is spooled, since the line's length depends on the digits of
    // the size.
    if (list_text.length() + int64_t(line.size()) > VORLIX_MAX_HEADER_LENGTH - 12) {
        printf("--stdin %s: too many files for one archive\n", printable_name(stored_name).c_str());
        end_run("");
    }
    list_text.append(line.c_str());
    name_list.append("\n");
}

vorlix_result compress_standard_input(StandardInputEntry& entry, vorlix_writer* writer) {
    const uint64_t archive_start = vorlix_writer_archive_size(writer);
    printf("%s %ld -> ", printable_name(entry.stored_name).c_str(), long(entry.size));
    const vorlix_result result = vorlix_writer_add_file(writer, entry.spool);
    // A size mismatch still gets its console line finished below; other errors return at once with
    // the line left open.
    if (result != VORLIX_OK && result != VORLIX_ERROR_INPUT_SIZE) return result;
    end_progress_field();
    if (result != VORLIX_OK) {
        printf("not archived\n");
        return result;
    }
    printf("%-12ld\n", long(vorlix_writer_archive_size(writer) - archive_start));
    return VORLIX_OK;
}

}  // namespace vorlix
