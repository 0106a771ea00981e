// Decides whether two geometries of one molecule are the same conformer, and in which sense.
#pragma once

#include "mechanics3/conformer/equivalent_atoms.hpp"

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <span>

namespace zq {

enum class Likeness {
    Distinct = 0,
    Exact = 1,     ///< all torsions agree
    Near = 2,      ///< the driven torsions agree, or the two superpose
    Symmetric = 3, ///< the same after a symmetry operation, a renumbering or a reflection
};

/// Tries the cheap tests first: energies (kcal/mol), torsions, symmetry, superposition.
Likeness isDup(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, double energyA,
               double energyB);

/// Whether `b`, renumbered by `map` and laid on `a` through three atoms, is a symmetry image of `a`.
bool getSymSimm(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, AtomMap map);

/// The superposition test of `isDup` alone: 0, 2 or 3, by whether and how a score falls below `limit`.
double rigidAlignDegenDup(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, int debug,
                          double limit);

} // namespace zq
