/*
 * Runs tasks on the worker molecules that sit in the slots of the host's parallel loop.
 * prepareWorkers gives the workers the moves and driven coordinates of the main molecule and,
 * except for an energy profile, warms them up through onEveryWorker. A worker count of 0 stands
 * for a serial run, and prepareWorkers then leaves the workers alone.
 */
#include "mechanics3/conformer/workers.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/conformer/conformer_state.hpp"
#include "mechanics3/conformer/mechanics_run.hpp"
#include "mechanics3/molecule/constraints.hpp"

#include <zqmin/par_loop.h>
#include <zqmin/runtime.h>

#include <algorithm>
#include <span>
#include <vector>

namespace zq {
namespace {

/// A short run has the worker build its force field before any thread starts.
void warmUp(MmMolecule& worker, int cycles)
{
    applyOwnKeywords(worker, "OPTCYCLES=2");
    doQuickMechMin(worker);
    // The limit of two cycles was for the warm-up; the worker goes on with the caller's number.
    applyOwnKeywords(worker, strprintf("OPTCYCLES=%d", cycles));
}

struct WorkerTask {
    ParLoopInfo* loop = nullptr;
    int slot = 0;
    const std::function<void(MmMolecule&)>* task = nullptr;
};

void* runTask(void* launched)
{
    const WorkerTask& job = *static_cast<WorkerTask*>(launched);
    const int status = guarded([&] { (*job.task)(*job.loop->workers[job.slot]); });
    // The loop learns here that the slot's thread is done, with the status of the task, failed or
    // not.
    finishParThread(job.loop, job.slot, status);
    return nullptr;
}

} // namespace

void onEveryWorker(const MmMolecule& m, const std::function<void(MmMolecule&)>& task)
{
    constexpr int copyAndRemove = 2;
    ParLoopInfo* const loop = m.parLoop;
    const int count = loop ? loop->slotCount : 0;
    // Sized before the first launch and not resized later, because the threads hold pointers to
    // its elements.
    std::vector<WorkerTask> jobs(count);
    for (int index = 0; index < count; ++index)
        while (parLoopSection(loop, index, count)) {
            if (loop->step == PAR_LOOP_LAUNCH) {
                jobs[loop->slot] = {loop, loop->slot, &task};
                launchParThread(loop, loop->slot, &jobs[loop->slot], runTask);
            } else {
                KOThrdOutputClose(loop->slot, copyAndRemove);
            }
            parLoopEnd(loop);
        }
}

int workerCount(const MmMolecule& m)
{
    const ParLoopInfo* const loop = m.parLoop;
    if (!loop || !loop->workers || loop->slotCount < 1)
        return 0;
    // The loop takes whichever slot is free, so each of them must hold this molecule.
    const auto isCopy = [&](const MmMolecule* worker) {
        return worker && worker->natoms() == m.natoms() && worker->nbonds() == m.nbonds();
    };
    if (!std::ranges::all_of(std::span(loop->workers, loop->slotCount), isCopy))
        return 0;
    // With 8 slots, "4" gives 4, "20" gives 8, and text without a leading number gives 0.
    return std::clamp(leadingInt(m.threadText).value_or(0), 0, loop->slotCount);
}

void prepareWorkers(MmMolecule& m)
{
    if (m.threadText.empty())
        return;
    const int count = workerCount(m);
    ZQ_printf("\n Initializing %d threads\n", count);
    // Goes over all slots, not just `count` of them: with 2 threads wanted and 8 slots, 8 workers
    // are prepared.
    for (int slot = 0; count > 0 && slot < m.parLoop->slotCount; ++slot) {
        MmMolecule& worker = *m.parLoop->workers[slot];
        for (const MmConstraint& driven : m.dyncons)
            ignoreStatus(
                addConstraint(worker, makeConstraint(driven.atoms, ConstraintKind::Unused, driven.limit1)),
                "the driven coordinates were checked when the search took them");
        ConformerState& state = worker.conformerState.get();
        state.moves = moveListsOf(m);
        state.workerNumber = slot + 1;
    }
    // Comes after the loop above, so that the warm-up runs with the constraints in place.
    if (count > 0 && m.jobKind != JobKind::EnergyProfile)
        onEveryWorker(m, [cycles = m.jobOpts.optCycles](MmMolecule& worker) { warmUp(worker, cycles); });
}

} // namespace zq
