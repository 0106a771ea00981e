// The AMBER term builders, in the order in which they run. Each answers TypingFailed, after a message, at the
// first term that has no row and may not do without one.
#pragma once

#include "mechanics3/forcefield/amber/parameters.hpp"
#include "mechanics3/forcefield/field_build.hpp"

#include <zqmin/export.h>

#include <algorithm>
#include <span>

namespace zq {

/// Stretches, charges, polarisabilities and the van der Waals table.
Status famber2(const AmberParameters& parameters, FieldBuild& build);

/// Bends, 1-3 springs and improper torsions.
Status famberb3(const AmberParameters& parameters, FieldBuild& build);

/// Torsions and 1-4 pairs.
Status famberb4(const AmberParameters& parameters, FieldBuild& build);

namespace amber {

/// ADJUST_FF: rows of radius, well depth and polarisability, each tagged with a type's name, which replace
/// those of the files.
void applyAdjustments(const PropDict& properties, const TypeDict& dictionary, TypeRows& types);

/// A bend's k in kcal/mol/rad^2, as in k dtheta^2, for each md A/rad^2 of the term list.
constexpr double fileUnitsPerBendK = 71.96568079721443;

/// A term may do without a row when the run has the flag `leave`, or when none of its atoms can move.
inline bool mayLackRow(const FieldBuild& build, RunFlag leave, std::span<const int> atoms)
{
    const MmMolecule& mol = build.mol;
    const auto isFrozen = [&](int atom) { return mol.movable[atom] == frozenAtom; };
    return mol.runFlags.has(leave) ||
           (mol.runFlags.has(RunFlag::Frozen) && std::ranges::all_of(atoms, isFrozen));
}

} // namespace amber
} // namespace zq
