#include "mechanics3/molecule/par_loop.hpp"

#include "ZQUtils/utils/guard.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <utility>

namespace zq {
namespace {

constexpr int none = -1;

struct Worker {
    ParLoopInfo* loop = nullptr;
    int slot = none;
    void* (*start)(void*) = nullptr;
    void* arg = nullptr;
};

thread_local Worker thisWorker;

bool hasSlot(const ParLoopInfo* loop, int slot)
{
    return loop && slot >= 0 && slot < loop->slotCount;
}

void post(ParLoopInfo& loop, int slot, int result)
{
    loop.finishedSlot = slot;
    loop.results[slot] = result;
    loop.states[slot] = PAR_SLOT_FINISHED;
    pthread_cond_broadcast(&loop.changed);
}

void* runWorker(void* launched)
{
    thisWorker = *std::unique_ptr<Worker>(static_cast<Worker*>(launched));
    const auto [loop, slot, start, arg] = thisWorker;
    pthread_mutex_lock(&loop->lock);
    loop->states[slot] = PAR_SLOT_RUNNING;
    pthread_mutex_unlock(&loop->lock);

    start(arg);
    // A worker that returns has posted nothing, and the loop would wait for it for ever.
    finishParThread(loop, slot, code(Status::Failed));
    return nullptr;
}

int startThread(const Worker& worker)
{
    ParLoopInfo& loop = *worker.loop;
    Worker* launched = new (std::nothrow) Worker(worker);
    if (!launched)
        return ENOMEM;
    const int error = pthread_create(&loop.threads[worker.slot], &loop.threadAttr, runWorker, launched);
    if (error != 0)
        delete launched;
    return error;
}

/// Chooses the step for index i, or nothing while only waiting will help.
std::optional<int> chooseStep(ParLoopInfo& loop, int i, int n)
{
    if (loop.finishedSlot != none) {
        loop.slot = loop.finishedSlot;
        loop.finishedArg = loop.args[loop.slot];
        return PAR_LOOP_COLLECT;
    }
    if (i < n && i != loop.lastIndex) {
        if (loop.freeSlots <= 0)
            return std::nullopt;
        loop.slot = static_cast<int>(std::find(loop.states, loop.states + loop.slotCount, PAR_SLOT_FREE) -
                                     loop.states);
        loop.launchIndex = i;
        return PAR_LOOP_LAUNCH;
    }
    if (i < n - 1)
        return PAR_LOOP_INDEX_DONE;
    if (loop.freeSlots != loop.slotCount)
        return std::nullopt;
    if (i == n - 1)
        return PAR_LOOP_OVER;
    loop.lastIndex = none;
    return PAR_LOOP_INDEX_DONE;
}

void endCollecting(ParLoopInfo& loop)
{
    loop.finishedSlot = none;
    loop.states[loop.slot] = PAR_SLOT_FREE;
    ++loop.freeSlots;
    if (!std::exchange(loop.launchFailed, 0)) {
        pthread_mutex_unlock(&loop.lock);
        pthread_join(loop.threads[loop.slot], nullptr);
        pthread_mutex_lock(&loop.lock);
    }
    pthread_cond_broadcast(&loop.changed);
}

} // namespace

std::optional<int> workerSlot(const ParLoopInfo* loop)
{
    return loop && loop == thisWorker.loop ? std::optional(thisWorker.slot) : std::nullopt;
}

} // namespace zq

using namespace zq;

int setMmParLoop(MmMolecule* m, ParLoopInfo* info)
{
    return guarded(m, [&] { m->parLoop = info; });
}

int parLoopSection(ParLoopInfo* info, int i, int n)
{
    if (!hasSlot(info, 0))
        return 0;
    pthread_mutex_lock(&info->lock);
    if (info->step == PAR_LOOP_INITIAL || info->step == PAR_LOOP_OVER)
        info->lastIndex = none;

    std::optional<int> step;
    while (!(step = chooseStep(*info, std::min(i, n), n)))
        pthread_cond_wait(&info->changed, &info->lock);
    info->step = *step;
    if (*step == PAR_LOOP_LAUNCH || *step == PAR_LOOP_COLLECT)
        return 1;
    pthread_mutex_unlock(&info->lock);
    return 0;
}

int parLoopEnd(ParLoopInfo* info)
{
    if (!info)
        return PAR_LOOP_INITIAL;
    const int step = std::exchange(info->step, PAR_LOOP_STEP_ENDED);
    if (step == PAR_LOOP_COLLECT) {
        endCollecting(*info);
        pthread_mutex_unlock(&info->lock);
    } else if (step == PAR_LOOP_LAUNCH) {
        // A caller may pass over an index; then its slot is still free.
        if (hasSlot(info, info->slot) && info->states[info->slot] != PAR_SLOT_FREE)
            --info->freeSlots;
        info->lastIndex = info->launchIndex;
        pthread_mutex_unlock(&info->lock);
    }
    return step;
}

int launchParThread(ParLoopInfo* info, int slot, void* arg, void* (*start)(void*))
{
    if (!hasSlot(info, slot))
        return EINVAL;
    info->states[slot] = PAR_SLOT_LAUNCHED;
    info->args[slot] = arg;
    const int error = start ? startThread({info, slot, start, arg}) : EINVAL;
    if (error != 0) {
        // No other result can be waiting: it would have been collected before this launch.
        info->launchFailed = 1;
        post(*info, slot, code(Status::OutOfMemory));
    }
    return error;
}

void finishParThread(ParLoopInfo* info, int slot, int result)
{
    if (hasSlot(info, slot)) {
        pthread_mutex_lock(&info->lock);
        while (info->finishedSlot != none)
            pthread_cond_wait(&info->changed, &info->lock);
        post(*info, slot, result);
        pthread_mutex_unlock(&info->lock);
    }
    pthread_exit(nullptr);
}
