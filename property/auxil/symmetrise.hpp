// Using a symmetry once it is known: the unique atoms, the degrees of freedom, making the geometry exactly
// symmetric, and looking for a higher symmetry close by.
#pragma once

#include <zqmin/records/status.hpp>
#include <zqmin/records/symmetry.hpp>

#include <optional>
#include <span>
#include <vector>

namespace zq {

constexpr Status inconsistentImages{15};
constexpr Status groupNotHandled{16};

/// Fills `symUnique` with the lowest atom of each orbit and, on success, `nSymDOF`. The count is approximate.
Status findUniqueAtoms(Symmetry& symmetry, int atomCount);

/// Snaps small coordinates to zero, equalises nearly equal ones and rebuilds every atom from its unique
/// atom, which may be exchanged for an equivalent one that has more zero coordinates.
void symmetrise(Symmetry& symmetry, std::span<Vec3> xyz, double tolerance);

/// Places every atom at the image of its unique atom.
void regenerateFromUniqueAtoms(const Symmetry& symmetry, std::span<Vec3> xyz);

struct SymmetryImprovement {
    Symmetry symmetry;
    std::vector<Vec3> xyz; ///< symmetrised, in the caller's frame
    double rmsMove = 0;    ///< Angstrom
    double maxMove = 0;
};

struct SymmetrySearch {
    Symmetry original; ///< what the geometry has at the tightest tolerance
    std::optional<SymmetryImprovement> improvement;
};

/// Widens the tolerance from 1e-4 to 1.2e-3 Angstrom until more symmetry turns up.
SymmetrySearch searchHigherSymmetry(std::span<const int> elements, std::span<const Vec3> xyz);

} // namespace zq
