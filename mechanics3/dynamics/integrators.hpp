// Each integrator advances the molecule, its step and its run time by one step. At step -1, where the set-up
// leaves the molecule, it first starts itself up.
#pragma once

#include "mechanics3/dynamics/dynamics_state.hpp"

namespace zq {

/// Velocity Verlet, with the MULTISTEP= schedule of evaluations and the Berendsen baths.
Status verlet3(MmMolecule& m);
/// Its start-up: the accelerations from the set-up's gradient.
void initForces(MmMolecule& m);

/// Position Verlet.
Status verlet4_tovi(MmMolecule& m);

/// Velocity Verlet with a Nose-Hoover chain and an isotropic barostat.
Status respa(MmMolecule& m);

/// One step with the integrator that the settings choose. `timeBack` counts the run time down.
Status doDynamics1(MmMolecule& m, bool forceEnsemble4 = false, bool timeBack = false);

} // namespace zq
