/*
 * Runs a job on a molecule in a thread of its own and lets the host stop it or wait for it.
 * Control passes through the shared record: the starter resets it, the thread moves its state from
 * running to finished or cancelled, and an interrupt only sets a flag there. The molecule must
 * stay alive until the thread has been joined.
 */
#include "mechanics3/host/minimizer_thread.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"

#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>

#include <pthread.h>

namespace zq {
namespace {

// Made on the heap, because the starter may return before the thread has read it.
struct Run {
    MmMolecule& molecule;
    Status (*job)(MmMolecule&);
};

/// Some hosts read the state under the lock and some poll it bare; this serves both.
void setState(MmSharedMem& shared, RunState state)
{
    const std::lock_guard lock(shared.pubLock);
    std::atomic_ref(shared.runStatus) = static_cast<int>(state);
}

void* runInThread(void* argument)
{
    // The thread owns the request from here on and frees it at its end.
    const std::unique_ptr<Run> run(static_cast<Run*>(argument));
    MmSharedMem& shared = run->molecule.sharedMem;
    setState(shared, RunState::Running);
    const Status status{guarded([&] { return run->job(run->molecule); })};
    // A raised flag counts as cancelled even if the job came to its end.
    const bool cancelled = shared.cancelRequested || status == Status::Cancelled;
    // Written before the state, so that a host which sees the end also finds the outcome.
    shared.threadStatus = cancelled ? Status::Cancelled : status;
    setState(shared, cancelled ? RunState::Cancelled : RunState::Finished);
    return nullptr;
}

/// A new thread inherits the signal mask, so there is no moment at which SIGTERM could reach it.
int createWithoutSigterm(pthread_t& thread, Run* run)
{
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    const int error = pthread_create(&thread, nullptr, runInThread, run);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error;
}

} // namespace

Status startMinimizerThread(MmMolecule& m, Status (*job)(MmMolecule&))
{
    MmSharedMem& shared = m.sharedMem;
    // The record is reset before the thread exists; later, this could overwrite the thread's own
    // state or lose an interrupt.
    setState(shared, RunState::Initialised);
    shared.pubStep = -1;
    shared.cancelRequested = false;

    Run* run = new Run{m, job};
    pthread_t thread;
    if (const int error = createWithoutSigterm(thread, run)) {
        // No thread has taken the request over, so it is freed here.
        delete run;
        ZQ_printf("Warning Error createing threads in minimizer (err=%d)\n", error);
        return shared.threadStatus = Status::SharedMemoryRefused;
    }
    shared.minimizerThread = thread;
    return Status::Ok;
}

void interruptMinimizerThread(MmSharedMem& shared)
{
    const RunState state{std::atomic_ref(shared.runStatus).load()};
    if (shared.shmMethod == RunMethod::Threaded && state < RunState::Finished)
        shared.cancelRequested = true;
}

void joinMinimizerThread(MmSharedMem& shared)
{
    // On failure the handle and the flag are kept. On success the handle is cleared, since a
    // thread may be joined only once.
    if (shared.minimizerThread && pthread_join(*shared.minimizerThread, nullptr) != 0) {
        ZQ_printf("WARNING: termination of minimzation thread failed\n");
        return;
    }
    shared.minimizerThread.reset();
    shared.cancelRequested = false;
}

void stopMinimizerThread(MmSharedMem& shared)
{
    // The flag goes first; otherwise the join would wait for the whole job.
    interruptMinimizerThread(shared);
    joinMinimizerThread(shared);
}

} // namespace zq
