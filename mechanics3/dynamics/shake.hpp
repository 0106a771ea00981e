// Distance constraints, solved one at a time until all hold (Ryckaert, Ciccotti and Berendsen, J. Comput.
// Phys. 23, 327; Andersen, ibid. 52, 24). Each routine leaves the virial of its corrections in `shakeVirial`.
#pragma once

#include "mechanics3/dynamics/dynamics_state.hpp"

namespace zq {

/// Lists the constraints that the SHAKE_ keyword asks for, but for those between frozen atoms.
void listConstraints(MmMolecule& m, bool useCurrentLengths);

/// Corrects positions along the constraints as they lay at `reference`, and the velocities of a step `h`.
Status shake1(MmMolecule& m, std::span<Vec3> xyz, std::span<Vec3> velocities, std::span<const Vec3> reference,
              double h);
/// Corrects positions only.
Status shake0(MmMolecule& m, std::span<Vec3> xyz, std::span<const Vec3> reference, double h);
/// Takes out of the molecule's velocities what would change a constrained distance.
Status shake2(MmMolecule& m, double h);

/// The same by a tiny constrained move. Where that fails the velocities stay.
void constrainVelocitiesByProbe(MmMolecule& m);

} // namespace zq
