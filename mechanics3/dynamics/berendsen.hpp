// Weak coupling to a bath (Berendsen et al., J. Chem. Phys. 81, 3684).
#pragma once

#include "mechanics3/dynamics/dynamics_state.hpp"

namespace zq {

/// Follows a step of length `h` in the NVT, NPH and NPT ensembles.
void berendsenMod(MmMolecule& m, double h, bool stoppedAnAtom);

/// Scales the box and the centres of the molecules, which must be current, towards the target pressure.
void coupleToPressure(MmMolecule& m, double h, double pressureNow);

} // namespace zq
