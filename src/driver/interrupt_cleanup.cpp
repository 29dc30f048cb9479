// Interrupt handlers that remove an incomplete file before the process ends.
#include "driver/interrupt_cleanup.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Deletes one named file when an interrupt signal arrives, then lets that signal end the process
// in the default way. The name and directory sit in static storage that the handler reads, so a
// new name is set by disarming, writing and arming again. On POSIX, signals can also be held
// pending and released later.
const int interrupts[] = {
    SIGINT, SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
#ifdef SIGPIPE
    SIGPIPE,
#endif
};

// What the handler removes; written only while the handlers are not armed.
char interrupted_file[4096];
#ifndef _WIN32
int interrupted_directory = AT_FDCWD;
#endif

extern "C" void remove_and_stop(int signal_number) {
#ifndef _WIN32
    // unlinkat, unlike remove, may be called in a signal handler.
    unlinkat(interrupted_directory, interrupted_file, 0);
#else
    remove(interrupted_file);
#endif
    // With the default action restored, the raised signal ends the process as if no handler had
    // been there.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void set_handlers(void (*handler)(int)) {
    // signal returns the previous setting, so a signal that was ignored, as under nohup, goes back
    // to being ignored.
    for (int s : interrupts)
        if (signal(s, handler) == SIG_IGN) signal(s, SIG_IGN);
}

bool keep_name(const char* path) {
    if (strlen(path) >= sizeof interrupted_file) return false;
    // Disarms first, so the handler cannot run on a half-copied name.
    keep_on_interrupt();
    strcpy(interrupted_file, path);
    return true;
}

}  // namespace

void remove_on_interrupt(const char* path) {
    if (!keep_name(path)) return;
#ifndef _WIN32
    // An earlier remove_on_interrupt_at may have left another directory here, which would
    // misdirect a relative path.
    interrupted_directory = AT_FDCWD;
#endif
    set_handlers(remove_and_stop);
}

#ifndef _WIN32
void remove_on_interrupt_at(int directory, const char* name) {
    if (!keep_name(name)) return;
    interrupted_directory = directory;
    set_handlers(remove_and_stop);
}
#endif

void keep_on_interrupt() { set_handlers(SIG_DFL); }

#ifndef _WIN32
namespace {

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : interrupts) sigaddset(&set, s);
    return set;
}

}  // namespace

void hold_interrupts() {
    const sigset_t set = interrupt_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void release_interrupts() {
    const sigset_t set = interrupt_set();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
#else
void hold_interrupts() {}
void release_interrupts() {}
#endif
