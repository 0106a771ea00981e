/*
 * Finds the symmetry-unique atoms and the free coordinates of a geometry, makes the geometry
 * exactly symmetric, and looks for higher symmetry under looser tolerances. symmetrise works where
 * the symmetry elements pass through the origin; it cleans one atom of each orbit and rebuilds the
 * others from it. It relies on symUnique, so findUniqueAtoms has to run first, as it does in
 * searchHigherSymmetry. The search compares candidates by their counts and symmetrises only the
 * original and the winner, turning both back to the caller's frame.
 */
#include "property/auxil/symmetrise.hpp"

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "property/auxil/atom_matcher.hpp"
#include "property/auxil/group_code.hpp"
#include "property/auxil/symmetry_operations.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <optional>
#include <utility>

namespace zq {
namespace {

struct Orbit {
    int lowestAtom = noImage;
    int siteOrder = 0; ///< how many operations leave an atom of the orbit in place
};

std::vector<Orbit> findOrbits(const Symmetry& symmetry, int atomCount)
{
    std::vector<Orbit> orbits;
    std::vector<bool> reached(atomCount);
    for (int atom = 0; atom < atomCount; ++atom) {
        if (reached[atom])
            continue;
        Orbit& orbit = orbits.emplace_back();
        for (const SymmetryOperation& operation : symmetry.symOps) {
            const int image = operation.image[atom];
            if (image == noImage)
                continue;
            reached[image] = true;
            // A lower image restarts the count, which is then of the operations that carry the
            // starting atom to the lowest one. In a group that equals the number leaving an atom
            // of the orbit in place: 2 for a hydrogen of water, 4 for the oxygen.
            if (orbit.lowestAtom == noImage || image < orbit.lowestAtom)
                orbit = {image, 0};
            orbit.siteOrder += image == orbit.lowestAtom;
        }
    }
    return orbits;
}

/// In how many directions an atom may move, judged by its site order alone; none for a group without a rule.
std::optional<int> siteFreedom(PointGroup group, int siteOrder)
{
    using enum GroupCode;
    constexpr int fixed = 0, onAxis = 1, inPlane = 2, general = 3;
    if (siteOrder == 1)
        return general;
    const auto planeOrAxisUnless = [&](bool atCentre) {
        return siteOrder == 2 ? inPlane : atCentre ? fixed : onAxis;
    };
    switch (group.code) {
    case Cn:
    case Dn:
    case S2n:
        return siteOrder == group.order ? onAxis : fixed;
    case Cs:
        return siteOrder == 2 ? inPlane : fixed;
    case Td:
        return planeOrAxisUnless(siteOrder == 24);
    case Dnd:
    case Cnv:
    case Cnh:
    case Dnh:
        return planeOrAxisUnless(siteOrder == 4 * group.order);
    case Oh:
    case Th:
        return planeOrAxisUnless(siteOrder >= 48);
    case DInfH:
    case Ci:
    case O:
    case T:
    case Ih:
        return fixed;
    default:
        return std::nullopt;
    }
}

/// The translations and rotations of the whole that keep the symmetry elements in place.
int rigidFreedom(GroupCode code)
{
    using enum GroupCode;
    // Cnv keeps its elements under a shift along the axis, Cnh and S2n under a turn about it, and
    // Cn under both.
    if (code == Cnv || code == Cnh || code == S2n)
        return 1;
    if (code == Cn)
        return 2;
    // Ci allows three rotations about the centre, Cs two shifts in the plane and a turn about its
    // normal.
    return code == Ci || code == Cs ? 3 : 0;
}

void makeEveryAtomUnique(Symmetry& symmetry, int atomCount)
{
    symmetry.symUnique.resize(atomCount);
    std::iota(symmetry.symUnique.begin(), symmetry.symUnique.end(), 0);
    const bool linear = symmetry.pointGroup.code == GroupCode::CInfV;
    // A chain of n atoms has n - 1 bond lengths. The floor of 0 serves a single atom, where 3 - 6
    // gives -3.
    symmetry.nSymDOF = std::max(linear ? atomCount - 1 : 3 * atomCount - 6, 0);
}

void equaliseMagnitudes(std::span<double> coordinates, double threshold)
{
    for (std::size_t i = 0; i < coordinates.size(); ++i) {
        const double magnitude = std::abs(coordinates[i]);
        if (magnitude == 0)
            continue;
        // Starts at the first coordinate of the same atom, so i = 4 compares from 3 on. Signs stay
        // as they are.
        for (double& other : coordinates.subspan(i - i % 3))
            if (std::abs(std::abs(other) - magnitude) < threshold)
                other = std::copysign(magnitude, other);
    }
}

int imageWithMostZeros(const Symmetry& symmetry, std::span<const Vec3> xyz, int atom)
{
    // Counts exact zeros, so small coordinates must have been snapped before.
    const auto zeros = [&](int i) { return (xyz[i].x == 0) + (xyz[i].y == 0) + (xyz[i].z == 0); };
    int best = atom;
    for (const SymmetryOperation& operation : symmetry.symOps)
        if (const int image = operation.image[atom]; image != noImage && zeros(image) > zeros(best))
            best = image;
    return best;
}

bool hasMoreSymmetry(const Symmetry& trial, const Symmetry& original)
{
    if (trial.nSymOps() > original.nSymOps() || trial.nUniqueAtoms() < original.nUniqueAtoms())
        return true;
    // With equally many unique atoms, fewer free coordinates mean more symmetry, but a trial count
    // of 0 does not qualify.
    if (trial.nUniqueAtoms() == original.nUniqueAtoms() && 0 < trial.nSymDOF &&
        trial.nSymDOF < original.nSymDOF)
        return true;
    return trial.pointGroup.isLinear() && !original.pointGroup.isLinear();
}

void symmetriseInCallersFrame(DetectedSymmetry& detected, Vec3 centre, double tolerance)
{
    // Comes before the turn back, since snapping to zero helps only where elements lie on
    // coordinate planes.
    symmetrise(detected.symmetry, detected.xyz, tolerance);
    // The transpose undoes the rotation; the stored one becomes the identity to agree with
    // coordinates that are no longer turned.
    const Mat3 back = transposed(std::exchange(detected.rotation, Mat3::identity()));
    turnOperations(detected.symmetry, back);
    for (Vec3& position : detected.xyz)
        position = back * position + centre;
}

SymmetryImprovement measureImprovement(DetectedSymmetry better, std::span<const Vec3> before)
{
    double sumOfSquares = 0, largest = 0;
    for (std::size_t atom = 0; atom < before.size(); ++atom) {
        const double square = normSquared(better.xyz[atom] - before[atom]);
        sumOfSquares += square;
        largest = std::max(largest, square);
    }
    // A mean over atoms, not coordinates: shifts of 0.003 and 0.004 give about 0.00354. `before`
    // must not be empty, and the search calls this only with two atoms or more.
    const double meanSquare = sumOfSquares / static_cast<double>(before.size());
    return {std::move(better.symmetry), std::move(better.xyz), std::sqrt(meanSquare), std::sqrt(largest)};
}

/// An atom that lies on an axis or in a plane within the tolerance is put there exactly: its mean over the
/// operations that leave it in place. Snapping small coordinates does that only where the element lies on a
/// coordinate plane and the atom is closer to it than half the tolerance.
void placeOnItsElements(const Symmetry& symmetry, std::span<Vec3> xyz, int atom)
{
    Vec3 sum;
    int count = 0;
    for (const SymmetryOperation& operation : symmetry.symOps)
        if (operation.image[atom] == atom) {
            sum += operation.matrix * xyz[atom];
            ++count;
        }
    // The identity alone gives 1, a general position. With a mirror across x, 0.004 and its image
    // -0.004 average to 0.
    if (count > 1)
        xyz[atom] = sum / count;
}

} // namespace

Status findUniqueAtoms(Symmetry& symmetry, int atomCount)
{
    const PointGroup group = symmetry.pointGroup;
    if (group.code == GroupCode::CInfV || symmetry.nSymOps() == 1) {
        makeEveryAtomUnique(symmetry, atomCount);
        return Status::Ok;
    }

    const std::vector<Orbit> orbits = findOrbits(symmetry, atomCount);
    symmetry.symUnique.clear();
    for (const Orbit& orbit : orbits) {
        if (orbit.lowestAtom == noImage) {
            ZQ_printf("***ERROR***  Inexplicable error in NumDOF\n");
            return inconsistentImages;
        }
        symmetry.symUnique.push_back(orbit.lowestAtom);
    }

    // Water in C2v: the oxygen on the axis adds 1 and the hydrogens in a plane 2, less 1 for the
    // shift along the axis. That leaves 2, a bond length and an angle.
    int freedom = -rigidFreedom(group.code);
    for (const Orbit& orbit : orbits) {
        const std::optional<int> directions = siteFreedom(group, orbit.siteOrder);
        if (!directions) {
            ZQ_printf("This Point Group symmetry not yet coded %s\n", groupName(group.code).c_str());
            // symUnique is complete by now, but nSymDOF keeps its former value.
            return groupNotHandled;
        }
        freedom += *directions;
    }
    // Mirrored distances in the chain are equal: 3 / 2 gives 1 for CO2, and 4 / 2 gives 2 for
    // acetylene.
    symmetry.nSymDOF = group.code == GroupCode::DInfH ? atomCount / 2 : freedom;
    return Status::Ok;
}

void symmetrise(Symmetry& symmetry, std::span<Vec3> xyz, double tolerance)
{
    // At a tolerance of 1e-4, coordinates below 5e-5 become exact zeros, which the choice of
    // representative depends on.
    for (double& coordinate : flat(xyz))
        if (std::abs(coordinate) < tolerance / 2)
            coordinate = 0;
    if (!symmetry.symUnique.empty() && symmetry.symUnique.size() < xyz.size())
        equaliseMagnitudes(flat(xyz), tolerance * 0.004999999888241291);
    for (int& unique : symmetry.symUnique) {
        // From here on symUnique may name another atom of the orbit than the lowest.
        unique = imageWithMostZeros(symmetry, xyz, unique);
        placeOnItsElements(symmetry, xyz, unique);
    }
    regenerateFromUniqueAtoms(symmetry, xyz);
}

void regenerateFromUniqueAtoms(const Symmetry& symmetry, std::span<Vec3> xyz)
{
    // Lets an image be written once per unique atom, by the first operation that reaches it.
    // Others would give the same place but for rounding, and rewriting the unique atom itself
    // would shift the source halfway through.
    std::vector<int> generatedFrom(xyz.size(), noImage);
    for (int unique : symmetry.symUnique)
        for (const SymmetryOperation& operation : symmetry.symOps)
            if (const int image = operation.image[unique];
                image != noImage && std::exchange(generatedFrom[image], unique) != unique)
                xyz[image] = operation.matrix * xyz[unique];
}

SymmetrySearch searchHigherSymmetry(std::span<const int> elements, std::span<const Vec3> xyz)
{
    // 51 steps of 5 % widen the tolerance about 12 times, from 1e-4 to 1.2e-3.
    constexpr double widening = 1.0499999523162842;
    constexpr int maxTries = 51;
    const int atomCount = static_cast<int>(xyz.size());
    const Vec3 centre = centroid(xyz);

    double tolerance = 1e-4;
    DetectedSymmetry original = detectSymmetry(elements, xyz, tolerance);
    ignoreStatus(findUniqueAtoms(original.symmetry, atomCount),
                 "it has printed why; the atoms stay as found");
    symmetriseInCallersFrame(original, centre, tolerance);

    // Every width is tried: the first improvement is often a subgroup of what a little more tolerance gives.
    std::optional<DetectedSymmetry> best;
    double bestTolerance = tolerance;
    for (int tries = 0; tries < maxTries && atomCount > 1; ++tries) {
        tolerance *= widening;
        DetectedSymmetry trial = detectSymmetryQuietly(elements, xyz, tolerance);
        ignoreStatus(findUniqueAtoms(trial.symmetry, atomCount),
                     "it has printed why; the atoms stay as found");
        const Symmetry& reference = best ? best->symmetry : original.symmetry;
        // Turns down a trial that has fewer unique atoms but also fewer operations.
        if (hasMoreSymmetry(trial.symmetry, reference) && trial.symmetry.nSymOps() >= reference.nSymOps()) {
            best = std::move(trial);
            // The tolerance goes on growing, while the winner is symmetrised with the width that
            // found it.
            bestTolerance = tolerance;
        }
    }
    if (!best)
        return {std::move(original.symmetry), std::nullopt};
    symmetriseInCallersFrame(*best, centre, bestTolerance);
    // Displacements count from the original after its own symmetrising, not from the coordinates
    // passed in.
    return {std::move(original.symmetry), measureImprovement(std::move(*best), original.xyz)};
}

} // namespace zq
