// SPDX-License-Identifier: LGPL-3.0-or-later
// Interrupts while a set is made or read by several threads or processes:
// the signals are held in every thread and one watcher takes them, runs the
// cleanup (remove every pending part, stop the child processes) and ends the
// process by the same signal. Signals ignored at the start stay ignored.
#pragma once
#include <atomic>
#include <functional>
#include <thread>

namespace vorlix {

struct InterruptWatch {
    std::function<void()> cleanup;  // runs on the watcher's thread
    std::atomic<bool> stopping{false};
    std::thread watcher;
};

// Holds the signals in the calling thread (and so in every thread it starts
// afterwards) and starts the watcher. Call before starting other threads.
void start_interrupt_watch(InterruptWatch& watch);

// Stops the watcher and releases the signals; one that came meanwhile then
// takes its usual effect.
void stop_interrupt_watch(InterruptWatch& watch);

}  // namespace vorlix
