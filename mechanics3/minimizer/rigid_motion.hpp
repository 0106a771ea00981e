// Taking the translations and rotations of the whole molecule out of coordinates and directions.
#pragma once

#include "mechanics3/minimizer/triple.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/vec3.hpp>

#include <span>
#include <vector>

namespace zq {

/// Removes the rigid motions of `points` from displacements of them.
class RigidProjector {
public:
    /// A point's arm from the centre with its numbers turned once and twice, (y, z, x) and (z, x, y), as the
    /// cross products take them.
    struct alignas(32) Arm {
        Triple::Lanes turnedOnce, turnedTwice;
    };
    using ArmSpace = std::vector<Arm>;

    RigidProjector(std::span<const Vec3> points, Vec3 centre);
    /// The same, with the arms laid out once in `space`, for a caller that projects many times.
    RigidProjector(std::span<const Vec3> points, Vec3 centre, ArmSpace& space);
    /// The rotation vector that comes closest to the displacements.
    Vec3 spinOf(std::span<const Vec3> displacements) const;
    void project(std::span<Vec3> displacements) const;

private:
    std::span<const Vec3> points;
    Vec3 centre;
    std::span<const Arm> arms; ///< empty: found from the points on each call
    Mat3 inverseInertia;       ///< zero for points on a line, whose rotation is left in
};

/// Moves the centroid to the origin, and adds what was taken away to `shift`.
void centreAtoms(std::span<Vec3> xyz, Vec3& shift);

using ::centats_;
using ::centatsSP;

/// The modes of project6_.
namespace projection {
constexpr int asBefore = 0;      ///< with the centre kept from an earlier call, unless switched off
constexpr int fromCentroid = 1;  ///< first keeps the centroid of `x` as the centre, and switches on
constexpr int off = 2;           ///< switches off this call and later ones in the other modes
constexpr int offThroughout = 3; ///< the same; the older inner loop also makes no later calls
} // namespace projection

/// Projects the `n` numbers `v`. Mode 1 first stores the centroid of `x` in `centre` and sets `state` to 1;
/// modes 2 and 3 only set `state` to -1, which switches off the calls in any other mode.
using ::project6_;

} // namespace zq
