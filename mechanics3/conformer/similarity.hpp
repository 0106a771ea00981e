// How far apart two geometries of one molecule are: by their torsions (radians), or after a superposition.
#pragma once

#include "mechanics3/conformer/equivalent_atoms.hpp"

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <span>
#include <vector>

namespace zq {

/// The largest torsion difference over the rotatable bonds, taken in `b` through `map`, and the flips.
double getDynconSym(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, AtomMap map);

/// The same, where each rotatable bond takes the closest torsion that equivalent atoms offer in `b`.
double getDynconDegSym(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b,
                       const EquivalentLists& equivalents);

/// The largest torsion difference over all bonds.
double getMolSim(const MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b);
double getSim(const MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b);

/// `getMolSim` in two halves, for a caller that compares each geometry with many others.
std::vector<double> bondTorsions(const MmMolecule& m, std::span<const Vec3> xyz);
double largestTorsionDifference(std::span<const double> a, std::span<const double> b);

/// What is left after the heavy atoms are superposed. The measure is 1 for the squared distances, 2 for those
/// at the best fit of the bounded misfit, 3 for that misfit summed, 4 for it plus the number of atoms that
/// stay apart, 5 for that number alone; any other gives the bounded misfit.
double getMolRmsHeavy(const MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, int measure);

/// The number of heavy atoms that stay more than half an Angstrom apart when the two geometries are
/// superposed, plus the bounded misfit: below 1 only for conformers of one shape.
double heavyAtomsApart(const MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b);

/// The like for the molecule's pharmacophore centres, which are made, and printed if asked, on first use.
double getMolRmsV2(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, bool print, int measure);

} // namespace zq
