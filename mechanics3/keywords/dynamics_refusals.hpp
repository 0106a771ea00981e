// The dynamics set-ups that cannot conserve energy: ranges that a periodic box cannot hold, and integrator
// recipes that the chosen ensemble or non-bonded method cannot keep.
#pragma once

#include <zqmin/records/molecule.hpp>

namespace zq {

/// BadKeyword, with a message, when the run would heat for lack of a sound set-up. Needs the settled
/// ranges and box.
Status refuseDynamicsThatCannotConserve(const MmMolecule& m);

} // namespace zq
