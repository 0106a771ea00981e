#include "mechanics3/minimizer/rigid_motion.hpp"
#include "ZQUtils/utils/guard.hpp"

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/wide_vectors.hpp"

#include <algorithm>

using namespace zq;

namespace zq {
namespace {

/// The inverse of an inertia tensor; zero when one of its moments vanishes.
Mat3 inverseOfInertia(const Mat3& inertia)
{
    const double sum = trace(inertia), det = determinant(inertia);
    if (!(det > 1e-12 * sum * sum * sum))
        return {};
    const Mat3 cofactors{
        {cross(inertia[1], inertia[2]), cross(inertia[2], inertia[0]), cross(inertia[0], inertia[1])}};
    return (1 / det) * cofactors;
}

using Lanes = Triple::Lanes;
using Arm = RigidProjector::Arm;

using Two = double __attribute__((vector_size(16)));
/// Two numbers at any place of a run of doubles.
using LooseTwo = double __attribute__((vector_size(16), aligned(8), may_alias));

// Vectors of four are passed by reference only: the plain machine passes them otherwise.
[[gnu::always_inline]] inline void load(const Vec3& v, Lanes& lanes)
{
    const Two xy = *reinterpret_cast<const LooseTwo*>(&v.x), z{v.z, 0};
    lanes = __builtin_shufflevector(xy, z, 0, 1, 2, 3);
}

/// The same, with the next point's x on the fourth lane, which the sums below never read.
[[gnu::always_inline]] inline void loadWithNext(const Vec3& v, Lanes& lanes)
{
    using LooseFour = double __attribute__((vector_size(32), aligned(8), may_alias));
    lanes = *reinterpret_cast<const LooseFour*>(&v.x);
}

/// Calls apply(k, move) for each point, a point before the last with the next point's x on its fourth lane.
template <class Apply>
[[gnu::always_inline]] inline void forEachMove(const Vec3* d, std::size_t count, Apply apply)
{
    Lanes move;
    std::size_t k = 0;
#pragma GCC unroll 2
    for (; k + 1 < count; ++k) {
        loadWithNext(d[k], move);
        apply(k, move);
    }
    if (k < count) {
        load(d[k], move);
        apply(k, move);
    }
}

[[gnu::always_inline]] inline void store(const Lanes& lanes, Vec3& v)
{
    *reinterpret_cast<LooseTwo*>(&v.x) = __builtin_shufflevector(lanes, lanes, 0, 1);
    v.z = lanes[2];
}

[[gnu::always_inline]] inline Vec3 vec3Of(const Lanes& lanes)
{
    return {lanes[0], lanes[1], lanes[2]};
}

[[gnu::always_inline]] inline void turn(const Lanes& v, Lanes& once, Lanes& twice)
{
    once = __builtin_shufflevector(v, v, 1, 2, 0, 3);
    twice = __builtin_shufflevector(v, v, 2, 0, 1, 3);
}

/// Lays out the arms and sums their second moments, each row of outer(arm, arm) on a register.
ZQ_EXACT_WIDE_VECTORS void layOutArms(const Vec3* points, std::size_t count, Vec3 centre, Arm* arms,
                                      Mat3& moments)
{
    Lanes middle, x{}, y{}, z{};
    load(centre, middle);
    for (std::size_t k = 0; k < count; ++k) {
        Lanes point;
        load(points[k], point);
        const Lanes arm = point - middle;
        x += __builtin_shufflevector(arm, arm, 0, 0, 0, 0) * arm;
        y += __builtin_shufflevector(arm, arm, 1, 1, 1, 1) * arm;
        z += __builtin_shufflevector(arm, arm, 2, 2, 2, 2) * arm;
        turn(arm, arms[k].turnedOnce, arms[k].turnedTwice);
    }
    moments = {{vec3Of(x), vec3Of(y), vec3Of(z)}};
}

/// The arms as the projector keeps them.
struct KeptArms {
    const Arm* arms;

    [[gnu::always_inline]] void operator()(std::size_t k, Arm& arm) const { arm = arms[k]; }
};

/// The arms found from the points, for a projector that keeps none; the same numbers.
struct ArmsFromPoints {
    const Vec3* points;
    Vec3 centre;

    [[gnu::always_inline]] void operator()(std::size_t k, Arm& arm) const
    {
        Lanes point, middle;
        load(points[k], point);
        load(centre, middle);
        turn(point - middle, arm.turnedOnce, arm.turnedTwice);
    }
};

// The cross products take the numbers of each point on the lanes of one register, in the order and with the
// roundings of `cross`: a.y b.z - a.z b.y first, and so on. The sums run over the points in turn, as a sum of
// Vec3 does, so the results are those of the plain loops on every machine.
template <class Arms>
[[gnu::always_inline]] inline void momentaOf(Arms arms, const Vec3* d, std::size_t count, bool withDrift,
                                             Vec3& linear, Vec3& angular)
{
    Lanes drift{}, turning{};
    forEachMove(
        d, count, [&](std::size_t k, const Lanes& move) __attribute__((always_inline)) {
            Arm arm;
            arms(k, arm);
            Lanes once, twice;
            turn(move, once, twice);
            turning += arm.turnedOnce * twice - arm.turnedTwice * once;
            if (withDrift)
                drift += move;
        });
    linear = vec3Of(drift);
    angular = vec3Of(turning);
}

// d -= drift + spin x arm, where spin x arm = (spin.y arm.z - spin.z arm.y, ...).
template <class Arms>
[[gnu::always_inline]] inline void takeOutLanes(Arms arms, Vec3* d, std::size_t count, Vec3 drift, Vec3 spin)
{
    Lanes shift, spinLanes, spinOnce, spinTwice;
    load(drift, shift);
    load(spin, spinLanes);
    turn(spinLanes, spinOnce, spinTwice);
    forEachMove(
        d, count, [&](std::size_t k, const Lanes& move) __attribute__((always_inline)) {
            Arm arm;
            arms(k, arm);
            const Lanes moved = move - (shift + (spinOnce * arm.turnedTwice - spinTwice * arm.turnedOnce));
            store(moved, d[k]);
        });
}

/// The drift is summed only when asked for; `linear` is then the sum of the displacements.
ZQ_EXACT_WIDE_VECTORS void sumMomenta(const Arm* arms, const Vec3* d, std::size_t count, bool withDrift,
                                      Vec3& linear, Vec3& angular)
{
    if (withDrift)
        momentaOf(KeptArms{arms}, d, count, true, linear, angular);
    else
        momentaOf(KeptArms{arms}, d, count, false, linear, angular);
}

ZQ_EXACT_WIDE_VECTORS void sumMomenta(const Vec3* points, Vec3 centre, const Vec3* d, std::size_t count,
                                      bool withDrift, Vec3& linear, Vec3& angular)
{
    if (withDrift)
        momentaOf(ArmsFromPoints{points, centre}, d, count, true, linear, angular);
    else
        momentaOf(ArmsFromPoints{points, centre}, d, count, false, linear, angular);
}

ZQ_EXACT_WIDE_VECTORS void takeOutRigidMotion(const Arm* arms, Vec3* d, std::size_t count, Vec3 drift,
                                              Vec3 spin)
{
    takeOutLanes(KeptArms{arms}, d, count, drift, spin);
}

ZQ_EXACT_WIDE_VECTORS void takeOutRigidMotion(const Vec3* points, Vec3 centre, Vec3* d, std::size_t count,
                                              Vec3 drift, Vec3 spin)
{
    takeOutLanes(ArmsFromPoints{points, centre}, d, count, drift, spin);
}

/// A second pass takes out what rounding left of the first.
template <class Real>
void centreTriples(std::span<Real> xyz, Real* shift)
{
    for (int pass = 0; pass < 2; ++pass) {
        Vec3 sum;
        for (std::size_t i = 0; i < xyz.size(); i += 3)
            sum += Vec3{xyz[i], xyz[i + 1], xyz[i + 2]};
        if (!(normSquared(sum) > 1e-30))
            return;
        const Vec3 mean = sum / static_cast<double>(xyz.size() / 3);
        for (int axis = 0; axis < 3; ++axis) {
            shift[axis] = static_cast<Real>(shift[axis] + mean[axis]);
            for (std::size_t i = axis; i < xyz.size(); i += 3)
                xyz[i] = static_cast<Real>(xyz[i] - mean[axis]);
        }
    }
}

} // namespace

RigidProjector::RigidProjector(std::span<const Vec3> atoms, Vec3 theirCentre)
    : points(atoms), centre(theirCentre)
{
    Mat3 moments;
    for (Vec3 point : points)
        moments += outer(point - centre, point - centre);
    inverseInertia = inverseOfInertia(Mat3::diagonal(trace(moments)) - moments);
}

RigidProjector::RigidProjector(std::span<const Vec3> atoms, Vec3 theirCentre, ArmSpace& space)
    : points(atoms), centre(theirCentre)
{
    space.resize(points.size());
    Mat3 moments;
    layOutArms(points.data(), points.size(), centre, space.data(), moments);
    inverseInertia = inverseOfInertia(Mat3::diagonal(trace(moments)) - moments);
    arms = space;
}

Vec3 RigidProjector::spinOf(std::span<const Vec3> displacements) const
{
    Vec3 linear, angular;
    if (arms.empty())
        sumMomenta(points.data(), centre, displacements.data(), points.size(), false, linear, angular);
    else
        sumMomenta(arms.data(), displacements.data(), arms.size(), false, linear, angular);
    return inverseInertia * angular;
}

void RigidProjector::project(std::span<Vec3> displacements) const
{
    // The drift is summed with the angular momentum where both run over the same points.
    const bool together = displacements.size() == points.size();
    Vec3 linear, angular;
    if (arms.empty())
        sumMomenta(points.data(), centre, displacements.data(), points.size(), together, linear, angular);
    else
        sumMomenta(arms.data(), displacements.data(), arms.size(), together, linear, angular);
    const Vec3 drift = !together        ? centroid(displacements)
                       : points.empty() ? linear
                                        : linear / static_cast<double>(points.size());
    const Vec3 spin = inverseInertia * angular;
    if (arms.empty())
        takeOutRigidMotion(points.data(), centre, displacements.data(), points.size(), drift, spin);
    else
        takeOutRigidMotion(arms.data(), displacements.data(), arms.size(), drift, spin);
}

void centreAtoms(std::span<Vec3> xyz, Vec3& shift)
{
    centreTriples(flat(xyz), flat({&shift, 1}).data());
}

} // namespace zq

void centats_(const int* atomCount, double* xyz, double* shift)
{
    if (!allGiven(atomCount, xyz, shift))
        return;
    centreTriples(std::span(xyz, 3 * std::max(*atomCount, 0)), shift);
}

void centatsSP(const int* atomCount, float* xyz, float* shift)
{
    if (!allGiven(atomCount, xyz, shift))
        return;
    centreTriples(std::span(xyz, 3 * std::max(*atomCount, 0)), shift);
}

void project6_(const int* n, const double* x, double* v, double* centre, int* state, const int* mode)
{
    if (!allGiven(n, x, v, centre, state, mode))
        return;
    const std::span<const Vec3> points = asPoints(x, std::max(*n, 0) / 3);
    Vec3& storedCentre = asPoints(centre, 1).front();
    if (*mode == projection::fromCentroid) {
        const Vec3 mean = centroid(points);
        storedCentre = normSquared(mean) < 1e-12 ? Vec3{} : mean;
        *state = 1;
    } else if (*mode == projection::off || *mode == projection::offThroughout) {
        *state = -1;
    }
    if (*state >= 0)
        RigidProjector(points, storedCentre).project(asPoints(v, points.size()));
}

namespace zq {

} // namespace zq
