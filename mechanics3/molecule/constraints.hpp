// Adding constraints and driven coordinates as hosts and job files describe them.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <array>

namespace zq {

using ConstraintAtoms = std::array<int, 4>; ///< from 0, with noAtom in the unused places

/// The constraint could move nothing, and was not added.
constexpr Status constraintOnFrozenAtoms{10};

// Dihedral goals that stand for other kinds of constraint. Each has a negative twin.
constexpr double outOfPlaneCode = 720; ///< plus the angle; alone, 35 degrees
constexpr double boundCode = 800;      ///< plus the bound
constexpr double cisCode = 4000;       ///< negative for trans

/// An Unused kind follows from the number of atoms. A dihedral's goal is decoded, and brought into
/// (-180, 180].
MmConstraint makeConstraint(const ConstraintAtoms& atoms, ConstraintKind kind, double goal);

/// How many atoms a constraint of this kind cannot do without.
int atomsNeeded(ConstraintKind kind);

/// Failed if an atom is missing or out of range.
Status addConstraint(MmMolecule& m, const MmConstraint& constraint);
Status addDrivenCoordinate(MmMolecule& m, const MmConstraint& coordinate);

/// Keeps the first `count` constraints, none of them as temporary. Failed if there are fewer.
Status truncateConstraints(MmMolecule& m, int count);

} // namespace zq
