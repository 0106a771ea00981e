// What no run can sensibly start from or end with: atoms on one point, and energies beyond those of any
// molecule. Such a run answers a failure instead of a number that only looks like a result.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <optional>
#include <span>
#include <utility>

namespace zq {

/// Atoms closer than this lie on one point (A). The shortest bond, in H2, is 0.74.
constexpr double coincidenceDistance = 0.01;

/// Above this many kcal/mol per atom an energy is no result. Strained rings, clashes that a minimization
/// resolves and bare charges in vacuum stay orders of magnitude below it.
constexpr double mostPlausibleKcalPerAtom = 1e5;

/// The first pair of atoms, dummies and ligand points aside, that lie on one point.
std::optional<std::pair<int, int>> coincidentAtoms(std::span<const Vec3> xyz, std::span<const int> elements);

/// Whether an energy in the run's unit is finite and within `mostPlausibleKcalPerAtom` per atom.
bool isPlausibleEnergy(const MmMolecule& m, double energy);

/// Failed, with a message, for a run that would answer Ok or NotConverged with an implausible energy or
/// with coordinates that are no numbers; otherwise `status`.
Status refuseImplausibleResult(const MmMolecule& m, double energy, Status status);

/// The same for a job whose energy may be a stand-in of any size, such as a search's for a failed
/// candidate: only coordinates or an energy that are no numbers are refused.
Status refuseNonFiniteResult(const MmMolecule& m, double energy, Status status);

} // namespace zq
