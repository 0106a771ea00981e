// What a run prints about its steps, in kcal/mol whatever the molecule's units.
#pragma once

#include "mechanics3/dynamics/dynamics_state.hpp"

namespace zq {

/// One line of the table. Its total is the mean of this step's and `*prevTotal`, which then becomes this
/// step's; `*cpuClock` times the line and is set anew. Either may be null.
void printCurDynStep(MmMolecule& m, bool printHeader, int step, double baseEnergy, double* prevTotal,
                     double* cpuClock);

/// Whether an integrator that keeps statistics owes a line of its own for this step.
bool printsStatistics(MmMolecule& m);
/// The columns that those lines share, without the end of the line.
void printStatistics(MmMolecule& m, double total, double lastColumn);

void noteEnergiesPerMolecule(MmMolecule& m, double total, double kinetic, double potential);

} // namespace zq
