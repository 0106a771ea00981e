// The grid and dynamics work on charge groups: a heavy atom followed by its terminal atoms, molecule by
// molecule. These routines find that order of the atoms, and renumber a molecule into it.
#pragma once

#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/molecule.hpp>

#include <span>

namespace zq {

/// The answer of sortIntoChargeGroups when the atoms stand in another order.
constexpr Status notInGroupOrder{-1};

/// Fills the molecule's `chargeGroups` and `molGroups` for its first `atomCount` atoms, which stay in place.
Status sortIntoChargeGroups(MmMolecule& m, int atomCount);

/// Whether the job's non-bonded terms go by groups that the molecule does not have yet.
bool lacksGroups(const MmMolecule& m);

/// Makes the groups before a job that needs them. A molecule out of order is printed as a sorted input file
/// and refused with Failed, or under IGNORE_WARNING renumbered.
Status generateOrderingInfo(MmMolecule& m);

/// Moves each atom to `newPosition[atom]`, with all that refers to it. Refuses once a force-field record
/// exists.
Status reorderFF(MmMolecule& m, std::span<const int> newPosition);

/// The same order for a bare graph. Every array has room for `atomCount` entries, and all count from 0.
using ::orderAtoms4Groups;

} // namespace zq
