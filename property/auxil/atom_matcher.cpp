/*
 * Pairs atoms with their images under a matrix in two ways. The symmetry tests accept an image
 * only within the tolerance, while the refinements take the nearest like atom at any distance, sum
 * the pairs into a symmetric matrix and read the better direction from its leading eigenvector. Of
 * these methods only turn changes the positions, and it keeps the accumulated rotation in step.
 */
#include "property/auxil/atom_matcher.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "property/auxil/eigen.hpp"

#include <limits>

namespace zq {
namespace {

/// A refinement that turns the direction further than noise could is another element, not this one.
std::optional<Vec3> closeTo(Vec3 guess, Vec3 refined)
{
    // About 8 degrees of turn. The signed product suffices because leadingDirection answers on the
    // guess's side.
    constexpr double leastOverlap = 0.99;
    return dot(guess, refined) >= leastOverlap ? std::optional(refined) : std::nullopt;
}

} // namespace

void AtomMatcher::turn(const Mat3& by)
{
    for (Vec3& position : xyz)
        position = by * position;
    rotation = by * rotation;
}

int AtomMatcher::findAtom(int element, Vec3 place) const
{
    for (int atom = 0; atom < atomCount(); ++atom)
        if (elements[atom] == element && match(place, xyz[atom], tolerance))
            return atom;
    return noImage;
}

int AtomMatcher::nearestAtom(int element, Vec3 place) const
{
    int nearest = noImage;
    double shortest = std::numeric_limits<double>::infinity();
    for (int atom = 0; atom < atomCount(); ++atom)
        if (const double d = normSquared(place - xyz[atom]); elements[atom] == element && d < shortest) {
            shortest = d;
            nearest = atom;
        }
    return nearest;
}

Vec3 AtomMatcher::leadingDirection(const Mat3& fit, Vec3 guess)
{
    const auto [values, vectors] = diagonalize(fit);
    const double spread = std::abs(values.x) + std::abs(values.z);
    const double degenerate = 1e-9 * spread + std::numeric_limits<double>::min();
    Vec3 direction = guess;
    // Eigenvalues are taken in ascending order. With 1, 2, 4 the last vector wins; with 1, 4, 4
    // the guess loses only its part along the first; with three equal values the guess stands.
    if (values.z - values.y > degenerate)
        direction = vectors[2];
    else if (values.y - values.x > degenerate)
        direction = guess - dot(guess, vectors[0]) * vectors[0];
    // A guess perpendicular to the degenerate plane projects to almost nothing, which cannot be
    // normalized.
    if (norm(direction) < 1e-6)
        return guess;
    direction = normalized(direction);
    return dot(direction, guess) < 0 ? -direction : direction;
}

std::optional<Vec3> AtomMatcher::refinedAxis(Vec3 axis, int order) const
{
    const Mat3 turn = rotationAbout(axis, 2 * pi / order);
    std::vector<int> images(xyz.size());
    for (int atom = 0; atom < atomCount(); ++atom)
        if ((images[atom] = nearestAtom(elements[atom], turn * xyz[atom])) == noImage)
            return std::nullopt; // only where a coordinate is not a number

    Mat3 fit;
    for (int atom = 0; atom < atomCount(); ++atom) {
        Vec3 centre = xyz[atom];
        int member = atom;
        for (int step = 1; step < order; ++step) {
            member = images[member];
            centre += xyz[member];
        }
        // One more step must lead back to the start. For order 4 a pair of atoms closes too: 0, 1,
        // 0, 1 and back to 0.
        if (images[member] != atom)
            return std::nullopt;
        centre = centre / order;
        const Vec3 move = xyz[images[atom]] - xyz[atom];
        // For a unit vector u, the product u·fit·u grows with the centres' reach along u and
        // shrinks with the moves along it, so the largest eigenvalue marks the best axis.
        fit += outer(centre, centre);
        fit -= outer(move, move);
    }
    return closeTo(axis, leadingDirection(fit, axis));
}

std::optional<Vec3> AtomMatcher::refinedNormal(Vec3 normal) const
{
    const Mat3 mirror = mirrorNormalTo(normal);
    Mat3 fit;
    for (int atom = 0; atom < atomCount(); ++atom) {
        const int image = nearestAtom(elements[atom], mirror * xyz[atom]);
        if (image == noImage || nearestAtom(elements[atom], mirror * xyz[image]) != atom)
            return std::nullopt;
        const Vec3 move = xyz[image] - xyz[atom], midpoint = 0.5 * (xyz[image] + xyz[atom]);
        // The signs are the reverse of those for an axis. Where all atoms lie in the plane and are
        // their own images, the moves vanish and, unless the atoms are collinear, the largest
        // eigenvalue is 0, along the normal.
        fit += outer(move, move);
        fit -= outer(midpoint, midpoint);
    }
    return closeTo(normal, leadingDirection(fit, normal));
}

std::vector<int> AtomMatcher::imagesUnder(const Mat3& operation) const
{
    std::vector<int> images(xyz.size());
    for (int atom = 0; atom < atomCount(); ++atom)
        images[atom] = findAtom(elements[atom], operation * xyz[atom]);
    return images;
}

bool AtomMatcher::isSymmetricUnder(const Mat3& operation) const
{
    for (int atom = 0; atom < atomCount(); ++atom) {
        // Trying the atom itself first keeps the mirror test of a planar molecule linear in its size.
        const Vec3 place = operation * xyz[atom];
        if (!match(place, xyz[atom], tolerance) && findAtom(elements[atom], place) == noImage)
            return false;
    }
    return true;
}

bool AtomMatcher::hasAxis(Vec3 axis, int order) const
{
    return isSymmetricUnder(rotationAbout(axis, 2 * pi / order));
}

int AtomMatcher::orderAbout(Vec3 axis, int lowest, int highest) const
{
    // Counts down because a sixfold axis also passes as threefold and twofold.
    for (int order = highest; order >= lowest; --order)
        if (hasAxis(axis, order))
            return order;
    return 1;
}

} // namespace zq
