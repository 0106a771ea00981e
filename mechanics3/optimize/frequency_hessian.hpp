// The Cartesian Hessian of a run's final geometry, which the molecule keeps for its vibrational analysis.
#pragma once

#include <zqmin/records/molecule.hpp>

namespace zq {

/// Fills `m.hessian` by the run's frequency mode, and repairs it under NO_NEG_HESS unless that was already
/// tried three times in this run. Answers pushedOffSaddle when the molecule is to be optimized again.
Status makeFrequencyHessian(MmMolecule& m, int checksMade);

} // namespace zq
