#include "mechanics3/conformer/workers.hpp"

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/conformer/conformer_state.hpp"
#include "mechanics3/conformer/mechanics_run.hpp"
#include "mechanics3/molecule/constraints.hpp"

#include <zqmin/par_loop.h>

#include <algorithm>
#include <span>

namespace zq {
namespace {

/// A short run has the worker build its force field before any thread starts.
void warmUp(MmMolecule& worker, int cycles)
{
    applyOwnKeywords(worker, "OPTCYCLES=2");
    doQuickMechMin(worker);
    applyOwnKeywords(worker, strprintf("OPTCYCLES=%d", cycles));
}

} // namespace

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
    return std::clamp(leadingInt(m.threadText).value_or(0), 0, loop->slotCount);
}

void prepareWorkers(MmMolecule& m)
{
    if (m.threadText.empty())
        return;
    const int count = workerCount(m);
    ZQ_printf("\n Initializing %d threads\n", count);
    for (int slot = 0; count > 0 && slot < m.parLoop->slotCount; ++slot) {
        MmMolecule& worker = *m.parLoop->workers[slot];
        for (const MmConstraint& driven : m.dyncons)
            addConstraint(worker, makeConstraint(driven.atoms, ConstraintKind::Unused, driven.limit1));
        ConformerState& state = worker.conformerState.get();
        state.moves = moveListsOf(m);
        state.workerNumber = slot + 1;
        if (m.jobKind != JobKind::EnergyProfile)
            warmUp(worker, m.jobOpts.optCycles);
    }
}

} // namespace zq
