// SPDX-License-Identifier: LGPL-3.0-or-later
#include "driver/set_interrupts.h"

#include <csignal>

#ifndef _WIN32
#include <ctime>
#include <pthread.h>
#endif

namespace vorlix {

#ifndef _WIN32

namespace {

const int watched[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGPIPE};

sigset_t watched_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : watched) {
        struct sigaction current;
        // An ignored signal is left out, so a run started under nohup, for example, is not ended
        // by SIGHUP.
        if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&set, s);
    }
    return set;
}

void watch(InterruptWatch* w, sigset_t set) {
    const timespec tick = {0, 100 * 1000 * 1000};
    while (!w->stopping.load()) {
        const int s = sigtimedwait(&set, nullptr, &tick);
        // The wait ends after 100 ms without a signal, so that `stopping` is looked at again;
        // stopping the watcher therefore takes about that long at most.
        if (s <= 0) continue;
        if (w->cleanup) w->cleanup();
        // With the default action back and the signal unblocked in this thread, raise() ends the
        // process by that signal, so the shell sees the real cause. The cleanup must be complete
        // before this.
        signal(s, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, s);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(s);
    }
}

}  // namespace

void start_interrupt_watch(InterruptWatch& w) {
    const sigset_t set = watched_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    w.watcher = std::thread(watch, &w, set);
}

void stop_interrupt_watch(InterruptWatch& w) {
    w.stopping.store(true);
    if (w.watcher.joinable()) w.watcher.join();
    const sigset_t set = watched_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

#else

void start_interrupt_watch(InterruptWatch&) {}
void stop_interrupt_watch(InterruptWatch&) {}

#endif

}  // namespace vorlix
