/*
 * Keeps one process-wide stop number that signal handlers and finish requests set and long loops
 * poll; zero means no request.
 */
#include "mechanics3/molecule/soft_kill.hpp"

#include <zqmin/runtime/signals.h>

#include <atomic>
#include <csignal>

int MM_soft_kill = 0;

namespace {

/// The word is a plain int to hosts, but signal handlers write it while workers poll it.
std::atomic_ref<int> softKill()
{
    // A signal handler may only touch an atomic that is lock-free, or it could wait for the thread
    // it interrupted.
    static_assert(std::atomic_ref<int>::is_always_lock_free);
    return std::atomic_ref(MM_soft_kill);
}

} // namespace

void MM_set_soft_kill(int value)
{
    softKill() = value;
    // Passing one of these signals also installs this function as its handler, so later arrivals
    // store their number too.
    if (value == SIGTERM || value == SIGUSR1) {
        struct sigaction action = {};
        action.sa_handler = MM_set_soft_kill;
        action.sa_flags = SA_RESTART;
        sigaction(value, &action, nullptr);
    }
}

int mm_do_soft_kill_()
{
    return softKill().load(std::memory_order_relaxed);
}

void theSOFTkillCB()
{
    softKill() = SIGTERM;
}

void turnOn_MMsoftKill_watcher()
{
    // Clears a leftover request, which would otherwise stop the new job at its first poll.
    softKill() = 0;
    setFinRequestCB(nullptr, [](int, int, void*) { theSOFTkillCB(); });
}

void turnOff_MMsoftKill_watcher()
{
    softKill() = 0;
    setFinRequestCB(nullptr, nullptr);
}
