// Stopping a job between two of its steps. Long loops poll `stopRequested`; nothing is ever torn down
// from outside.
#pragma once

#include <zqmin/records/molecule.hpp>
#include <zqmin/run.h>

namespace zq {

/// The soft-kill number that ends a minimization at once; any other lets its stage finish.
constexpr int immediateStop = 1;

inline bool immediateStopRequested()
{
    return mm_do_soft_kill_() == immediateStop;
}

/// True after a soft kill of the process, and after an interrupt of this molecule's run.
inline bool stopRequested(const MmMolecule& m)
{
    return mm_do_soft_kill_() != 0 || m.sharedMem.cancelRequested.load(std::memory_order_relaxed);
}

} // namespace zq
