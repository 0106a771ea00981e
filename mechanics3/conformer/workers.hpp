// The worker molecules that the host lends to a search or a profile.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <functional>

namespace zq {

/// As many as the host asked for, or as its parallel loop has; 0 for a serial run.
int workerCount(const MmMolecule& m);

/// Runs the task on every worker molecule of the molecule's parallel loop at once, each in its own thread,
/// and waits for them all.
void onEveryWorker(const MmMolecule& m, const std::function<void(MmMolecule&)>& task);

/// Gives each worker its number, the moves, and a constraint for each driven coordinate.
void prepareWorkers(MmMolecule& m);

} // namespace zq
