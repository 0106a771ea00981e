// What the force-field set-up tells the user about the job, its ranges and its pairs.
#pragma once

#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// Draws the class bounds and the smoothing ranges along a distance axis.
void printRangeRuler(const RangeTable& ranges);

/// The kind of run, the `method`, the formula and the number of atoms.
void printRunSummary(const MmMolecule& m, int consCount, const char* method, bool extended);

void printShortRangePairs(const _MMFFprops& ff);
void printBondedGroups(const _MMFFprops& ff);
void printPointGroup(const MmMolecule& m, int degreesOfFreedom);

/// How many evaluations the run has needed, and how full its Hessian was.
void printCalculationSummary(const _MMFFprops& ff);

/// The non-bonded energy between the frozen atoms and the others, by class.
void printFrozenInteraction(const _MMFFprops& ff);

} // namespace zq
