/*
 * Hands SIGTERM and SIGINT to one detached thread, which collects them with sigwait. A first
 * SIGTERM runs the registered drain start, if there is one; otherwise the thread runs the flushes
 * and lets the signal kill the process. One mutex guards both registrations.
 */
#include "platform/core/termination.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/thread_name.hpp"

namespace zv::core {
namespace {

std::mutex& Mutex() {
    static std::mutex mu;
    return mu;
}

std::vector<std::function<void()>>& Flushes() {
    static std::vector<std::function<void()>> flushes;
    return flushes;
}

sigset_t TerminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

std::function<void()>& DrainStart() {
    static std::function<void()> start;
    return start;
}

std::atomic<bool> draining{false};

[[noreturn]] void Wait(sigset_t set) {
    NameThisThread("zv-signals");
    int sig = 0;
    for (;;) {
        while (sigwait(&set, &sig) != 0) {
        }
        // Still held while the drain start runs, so that callback must not register anything here.
        // Leaving the loop releases it before the flushes lock it again.
        std::lock_guard lk(Mutex());
        if (sig != SIGTERM || draining.load() || !DrainStart()) break;
        draining.store(true);
        DrainStart()();
    }
    alarm(2);  // a flush stuck on a full pipe must not keep the process alive
    {
        std::lock_guard lk(Mutex());
        for (auto& flush : Flushes()) flush();
    }
    // Die of the signal itself, as an unhandled one would.
    signal(sig, SIG_DFL);
    // The signal is still blocked in this thread: without the unblocking, raise would leave it
    // pending and _exit would end the process with a plain code, 143 for SIGTERM (128 + 15).
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    _exit(128 + sig);
}

}  // namespace

void HandleTerminationSignals() {
    sigset_t set = TerminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);  // inherited by every thread started later
    std::thread(Wait, set).detach();
}

void OnTermination(std::function<void()> flush) {
    std::lock_guard lk(Mutex());
    Flushes().push_back(std::move(flush));
}

void DrainOnTermination(std::function<void()> start) {
    std::lock_guard lk(Mutex());
    DrainStart() = std::move(start);
}

bool Draining() {
    return draining.load();
}

}  // namespace zv::core
