// SPDX-License-Identifier: LGPL-3.0-or-later
// Interrupt handlers that remove an incomplete file before the process ends.
#include "driver/interrupt_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vorlix {

namespace {

// Every signal that another process or a limit sends and whose default
// action ends the process. (SIGXFSZ is ignored for the whole run: past a
// file size limit the writes fail and are reported.)
const int interrupts[] = {
    SIGINT, SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
#ifdef SIGPIPE
    SIGPIPE,
#endif
#ifdef SIGQUIT
    SIGQUIT,
#endif
#ifdef SIGALRM
    SIGALRM,
#endif
#ifdef SIGUSR1
    SIGUSR1, SIGUSR2,
#endif
#ifdef SIGXCPU
    SIGXCPU,
#endif
#ifdef SIGVTALRM
    SIGVTALRM,
#endif
#ifdef SIGPROF
    SIGPROF,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// What the handler removes, when `armed`: the name is written only while the
// handler is disarmed, and the fences keep the compiler from moving the
// writes across the arming.
char interrupted_file[4096];
#ifndef _WIN32
int interrupted_directory = AT_FDCWD;
#endif
volatile sig_atomic_t armed = 0;

extern "C" void remove_and_stop(int signal_number) {
    if (armed) {
#ifndef _WIN32
        // unlinkat, unlike remove, may be called in a signal handler.
        unlinkat(interrupted_directory, interrupted_file, 0);
#else
        remove(interrupted_file);
#endif
    }
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// Installed once, at the first file to remove: disarmed, the handler ends the
// process as the default action would, so a run does not set the handlers
// again for every file it writes.
void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int s : interrupts)
        if (signal(s, remove_and_stop) == SIG_IGN) signal(s, SIG_IGN);
}

bool keep_name(const char* path) {
    if (strlen(path) >= sizeof interrupted_file) return false;
    keep_on_interrupt();
    strcpy(interrupted_file, path);
    return true;
}

void arm() {
    install_handlers();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    armed = 1;
}

}  // namespace

void remove_on_interrupt(const char* path) {
    if (!keep_name(path)) return;
#ifndef _WIN32
    interrupted_directory = AT_FDCWD;
#endif
    arm();
}

#ifndef _WIN32
void remove_on_interrupt_at(int directory, const char* name) {
    if (!keep_name(name)) return;
    interrupted_directory = directory;
    arm();
}
#endif

void keep_on_interrupt() {
    armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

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

}  // namespace vorlix
