// The thread of a threaded run. It is never torn down from outside: an interrupt raises a flag that the
// optimization polls, so no lock, stream or allocation is left half used.
#pragma once

#include <zqmin/records/molecule.hpp>

namespace zq {

/// Runs `job` on the molecule in a new thread, in which SIGTERM is blocked.
Status startMinimizerThread(MmMolecule& m, Status (*job)(MmMolecule&));

/// Asks the thread, if there is one, to stop at its next step.
void interruptMinimizerThread(MmSharedMem& shared);

/// Waits for the thread unless it has been joined already. Its outcome is then in `threadStatus`.
void joinMinimizerThread(MmSharedMem& shared);

/// Both of the above.
void stopMinimizerThread(MmSharedMem& shared);

} // namespace zq
