/*
 * Finds the point group of a set of atoms, generates its operations with the atom images, and
 * discards those that the geometry does not obey. detectSymmetryQuietly runs the whole chain;
 * detectSymmetry adds messages and may go back to the caller's orientation, while groupOfGeometry
 * wants only the group. Coordinates, operation matrices and rotation describe one frame and must
 * change together, whereas images are atom indices and survive a turn.
 */
#include "property/auxil/symmetry_operations.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "property/auxil/axis_angle.hpp"
#include "property/auxil/group_code.hpp"
#include "property/auxil/group_tables.hpp"
#include "property/auxil/point_group.hpp"
#include "property/auxil/subgroup.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <string>
#include <utility>

namespace zq {
namespace {

/// There are no tables for the icosahedral groups, nor for a cubic group standing on a three-fold axis.
bool fallsBackToS2n(PointGroup group)
{
    const bool cubic = group.code == GroupCode::Th || group.code == GroupCode::Oh;
    return group.code == GroupCode::Ih || (cubic && group.order == 3);
}

// Counts the atoms with an element number above 1 that lie in each coordinate plane. An atom in
// several planes counts in each of them, so one at the origin adds to all three.
struct HeavyAtomCensus {
    int onPlaneX = 0, onPlaneY = 0, onPlaneZ = 0;
    double weightRight = 0, weightLeft = 0; ///< of the atoms in the plane y = 0, by the sign of x
};

HeavyAtomCensus takeCensus(const AtomMatcher& atoms)
{
    const auto isZero = [&](double coordinate) { return std::abs(coordinate) < atoms.tolerance; };
    HeavyAtomCensus census;
    for (int atom = 0; atom < atoms.atomCount(); ++atom) {
        const double element = atoms.elements[atom];
        const Vec3 r = atoms.xyz[atom];
        if (element <= 1)
            continue;
        census.onPlaneX += isZero(r.x);
        census.onPlaneY += isZero(r.y);
        census.onPlaneZ += isZero(r.z);
        // An atom off the plane z = 0 weighs the square of its element number: with element 6,
        // (1.2, 0, 0) adds 6 to the right side and (1.2, 0, 0.7) adds 36.
        if (isZero(r.y) && std::abs(r.x) > atoms.tolerance)
            (r.x > 0 ? census.weightRight : census.weightLeft) += isZero(r.z) ? element : element * element;
    }
    return census;
}

/// Towards the frame in which y = 0 holds the most heavy atoms, and holds them mostly at negative x.
Mat3 conventionalTurn(HeavyAtomCensus census)
{
    Mat3 turn = Mat3::identity();
    // The census is a copy that is updated along with the turn, so no recount is needed between
    // steps. Counts of 2, 5 and 7 for x, y and z skip this step, pass both of the next two and end
    // as 5, 7 and 2.
    if (census.onPlaneX > census.onPlaneY) {
        turn = Mat3{{yAxis, -xAxis, zAxis}};
        std::swap(census.onPlaneX, census.onPlaneY);
    }
    if (census.onPlaneY < census.onPlaneZ) {
        turn = Mat3{{xAxis, zAxis, -yAxis}} * turn;
        census.onPlaneZ = census.onPlaneY;
    }
    if (census.onPlaneX < census.onPlaneZ)
        turn = Mat3{{-zAxis, yAxis, xAxis}} * turn;
    // The half turn is considered only if no axes were exchanged, because the weights refer to the
    // axes as they were counted.
    if (turn == Mat3::identity() && census.weightLeft < census.weightRight)
        turn = Mat3{{-xAxis, -yAxis, zAxis}};
    return turn;
}

void turnToConventionalFrame(AtomMatcher& atoms, Symmetry& symmetry)
{
    // The first pass may exchange axes; the second then weighs the two sides in the new frame and
    // can add the half turn.
    for (int pass = 0; pass < 2; ++pass) {
        const Mat3 turn = conventionalTurn(takeCensus(atoms));
        atoms.turn(turn);
        turnOperations(symmetry, turn);
    }
}

/// Drops the operations that leave an atom without an image, and then what it takes to be left with a
/// group. Answers how many went.
int removeFailedOperations(Symmetry& symmetry, int atomCount)
{
    std::vector<SymmetryOperation>& operations = symmetry.symOps;
    const std::size_t offered = operations.size();
    for (int atom = 0; atom < atomCount; ++atom)
        for (std::size_t k = 0; k < operations.size();) {
            if (operations[k].image[atom] != noImage) {
                ++k;
                continue;
            }
            // The last operation fills the gap, so k stays put and the newcomer is tested against
            // the same atom. The order of the operations is not preserved.
            std::swap(operations[k], operations.back());
            operations.pop_back();
        }
    if (operations.size() < offered || !symmetry.pointGroup.isLinear())
        keepLargestSubgroup(operations);
    // Includes what the subgroup step dropped. If two of eight operations fail, the six left
    // cannot be a group, as its order must divide eight; at most four stay and the answer is at
    // least 4.
    return static_cast<int>(offered - operations.size());
}

void reportTrouble(const DetectedSymmetry& detected)
{
    const std::string name = groupName(detected.symmetry.pointGroup.code);
    if (detected.abandoned) {
        ZQ_printf("  Problems finding %s\n", groupName(*detected.abandoned).c_str());
        ZQ_printf("  ...Defaulting to %s\n", name.c_str());
    }
    if (detected.removedOperations > 0) {
        ZQ_printf(" System has approximate symmetry Group: %s\n",
                  groupName(detected.approximateGroup).c_str());
        ZQ_printf(" Problems determining equivalent atoms.  Removing %d operations.",
                  detected.removedOperations);
        ZQ_printf(" \n");
    }
}

/// True when the turn into the standard orientation leaves the symmetry elements where they were.
bool callersFrameServes(const Symmetry& symmetry, const Mat3& turn)
{
    // These are the single-precision values of 0.01 and 0.001, written out in double precision.
    constexpr double loose = 0.009999999776482582, tight = 0.0010000000474974513;
    const auto equalsTurn = [&](const SymmetryOperation& op) { return match(op.matrix, turn, loose); };
    // A turn that is itself one of the operations maps the set of symmetry elements onto itself.
    if (std::ranges::any_of(symmetry.symOps, equalsTurn))
        return true;

    switch (symmetry.pointGroup.code) {
    case GroupCode::Cs:
        // The turn may only spin about the y axis or reverse it, so the plane y = 0 stays where it
        // is.
        return match({turn[0].y, turn[1].x, turn[1].z}, Vec3{}, tight) && match(turn[2].y, 0, tight) &&
               match(std::abs(turn[1].y), 1, tight);
    case GroupCode::Cnv:
        // A half turn about z keeps that axis and every plane through it.
        return match(turn, Mat3{{-xAxis, -yAxis, zAxis}}, tight);
    case GroupCode::S2n: {
        constexpr double quarterTurn = pi / 2;
        const double angle = axisAngleOf(turn).angle;
        // Squaring drops the sign, so quarter turns in either sense pass.
        return symmetry.pointGroup.order == 2 && match(angle * angle, quarterTurn * quarterTurn, tight);
    }
    default:
        return false;
    }
}

} // namespace

void turnOperations(Symmetry& symmetry, const Mat3& rotation)
{
    // Starts at 1 because operation 0 is the identity, which no turn changes.
    for (std::size_t k = 1; k < symmetry.symOps.size(); ++k)
        symmetry.symOps[k].matrix = conjugated(symmetry.symOps[k].matrix, rotation);
}

Symmetry flatSymmetry(std::span<const Vec3> xyz, double tolerance)
{
    const auto flatIn = [&](int axis) {
        return std::ranges::all_of(xyz, [&](Vec3 point) { return std::abs(point[axis]) <= tolerance; });
    };
    const int atomCount = static_cast<int>(xyz.size());
    Symmetry symmetry;
    symmetry.symUnique.resize(xyz.size());
    std::iota(symmetry.symUnique.begin(), symmetry.symUnique.end(), 0);
    symmetry.symOps.push_back({.image = symmetry.symUnique});

    // Exactly one of x and z must be flat, and y must not be. Atoms strung along the y axis are
    // flat in both x and z, so they give C1, as does an empty list.
    const bool mirrored = flatIn(0) != flatIn(2) && !flatIn(1);
    if (mirrored) {
        const int normal = flatIn(0) ? 0 : 2;
        symmetry.pointGroup.code = GroupCode::Cs;
        symmetry.symOps.push_back({.image = symmetry.symUnique});
        symmetry.symOps.back().matrix[normal][normal] = -1;
    }
    // Counts three coordinates for each atom after the first, or two in a mirror plane: five atoms
    // give 12 or 8.
    symmetry.nSymDOF = atomCount < 2 ? 0 : atomCount == 2 ? 1 : (mirrored ? 2 : 3) * (atomCount - 1);
    return symmetry;
}

DetectedSymmetry detectSymmetryQuietly(std::span<const int> elements, std::span<const Vec3> xyz,
                                       double tolerance)
{
    auto [group, atoms] = findPointGroup(elements, xyz, tolerance);
    DetectedSymmetry detected;
    // Only the code is replaced and the order stays, so Oh of order 3 continues as S2n of order 3.
    if (fallsBackToS2n(group))
        detected.abandoned = std::exchange(group.code, GroupCode::S2n);

    detected.symmetry.pointGroup = group;
    detected.symmetry.symOps = generateOperations(group, atoms);
    turnToConventionalFrame(atoms, detected.symmetry);
    detected.removedOperations = removeFailedOperations(detected.symmetry, atoms.atomCount());
    if (detected.removedOperations > 0) {
        detected.approximateGroup = group.code;
        // A linear group keeps its name even after losing operations; others are named anew from
        // what is left.
        if (!group.isLinear())
            detected.symmetry.pointGroup = groupOfOperations(detected.symmetry.symOps);
    }
    detected.xyz = std::move(atoms.xyz);
    detected.rotation = atoms.rotation;
    return detected;
}

PointGroup groupOfGeometry(std::span<const int> elements, std::span<const Vec3> xyz, double tolerance)
{
    const DetectedSymmetry detected = detectSymmetryQuietly(elements, xyz, tolerance);
    // The search is repeated to recover the group that gave way to S2n. Once operations were
    // removed, the reduced group stands instead.
    if (detected.abandoned && detected.removedOperations == 0)
        return findPointGroup(elements, xyz, tolerance).group;
    return detected.symmetry.pointGroup;
}

DetectedSymmetry detectSymmetry(std::span<const int> elements, std::span<const Vec3> xyz, double tolerance)
{
    DetectedSymmetry detected = detectSymmetryQuietly(elements, xyz, tolerance);
    reportTrouble(detected);

    const Mat3 turn = detected.rotation;
    const bool hardlyTurned = match({turn[0].x, turn[1].y, turn[2].z}, Vec3{1, 1, 1}, tolerance);
    // With the identity alone there are no elements to preserve, and a turn close to the identity
    // is not worth undoing.
    if (detected.symmetry.nSymOps() > 1 && !hardlyTurned && callersFrameServes(detected.symmetry, turn)) {
        detected.xyz.assign(xyz.begin(), xyz.end());
        moveToCentroid(detected.xyz);
        // The inverse turn takes the operations back to the caller's axes, and the rotation is
        // reset to match the coordinates restored above.
        turnOperations(detected.symmetry, transposed(turn));
        detected.rotation = Mat3::identity();
    }
    return detected;
}

} // namespace zq
