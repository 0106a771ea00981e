#pragma once

#include "mechanics3/dynamics/dynamics_state.hpp"

namespace zq {

/// The pressure in atm that a mechanical virial makes in the molecule's box; 0 without a box.
double pressureOfVirial(const MmMolecule& m, double virial);

/// From the molecular virial of the last evaluation and the temperature of `freedom` degrees of freedom.
/// Brings the centres of the molecules up to date.
Pressure pressure(MmMolecule& m, int freedom);

/// The sum of position times force over all atoms at the last evaluation, mechanical.
double atomicVirial(const MmMolecule& m);

/// The virial with which a run starts, J: the molecules' kinetic term and the touching pairs' forces about
/// the centres of the molecules, at the last evaluation.
double startVirial(const MmMolecule& m);

/// Adds a step to the averages, which begin anew when asked to and when the target temperature has changed.
void notePressure(MmMolecule& m, Pressure now, bool restart = false);

} // namespace zq
