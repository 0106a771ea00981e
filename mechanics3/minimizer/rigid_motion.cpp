#include "mechanics3/minimizer/rigid_motion.hpp"
#include "ZQUtils/utils/guard.hpp"

#include "ZQUtils/utils/geometry.hpp"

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

Vec3 RigidProjector::spinOf(std::span<const Vec3> displacements) const
{
    Vec3 angularMomentum;
    for (std::size_t k = 0; k < points.size(); ++k)
        angularMomentum += cross(points[k] - centre, displacements[k]);
    return inverseInertia * angularMomentum;
}

void RigidProjector::project(std::span<Vec3> displacements) const
{
    const Vec3 drift = centroid(displacements), spin = spinOf(displacements);
    for (std::size_t k = 0; k < points.size(); ++k)
        displacements[k] -= drift + cross(spin, points[k] - centre);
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
