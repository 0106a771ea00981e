// What an energy profile prints while it runs.
#pragma once

#include "mechanics3/conformer/profile_grid.hpp"

namespace zq {

void describeCoordinate(const MmMolecule& m, const ProfileGrid& grid, const DrivenCoordinate& coordinate);

/// The heading of a fit's table: the minimized energy, set above the column of energies.
void printReferenceEnergy(const MmMolecule& m, const ProfileGrid& grid, double energy);

void warnOfDistantStart(double start, double current);

/// One line of the table: the step's number, its goals, its energy and how it ended.
void printStep(const MmMolecule& m, const ProfileGrid& grid, int step, double energy, int status);

/// Copies the output file of a step's sub-job into ours.
void printStepOutput(const MmMolecule& m, int step);

} // namespace zq
