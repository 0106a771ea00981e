// Resolves contradictory settings and fills in those that depend on the molecule.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// Failed refuses the run; BadKeyword means invalid non-bonded ranges, or dynamics that cannot conserve
/// energy. To check a molecule, call
/// `checkMolecule`, which does the bookkeeping around this.
Status mmSanityCheck(MmMolecule& m);

/// A run that takes frequencies, or does not optimize, steps terminal atoms in Cartesian coordinates. A
/// keyword applied after the check, as the dispatcher's symmetry avoidance, needs the rule again.
void settleTerminalSteps(MmMolecule& m);

/// Brings the range table, and the force-field record's copy, in step with the settings. 1 if they differed.
int CompareAndCopyRanges(MmMolecule& m);

} // namespace zq
