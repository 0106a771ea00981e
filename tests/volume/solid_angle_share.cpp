#include "tests/volume/solid_angle_share.hpp"

#include "ZQUtils/utils/constants.hpp"

#include <algorithm>
#include <cmath>

namespace zq::test {
namespace {

/// Angstrom^2: spheres whose squared distance is this near to touching, from without or within, do touch.
constexpr double touchTolerance = 1e-8;

/// A plane through the centre is moved aside by this much, in Angstrom.
constexpr double leastOffset = 1e-12;

/// Allows for rounding, and is false for what is not a number.
bool isFraction(double value)
{
    constexpr double slack = 1e-6;
    return value > -slack && value < 1 + slack;
}

} // namespace

bool SphereCutter::findPlanes(std::span<const Sphere> spheres, int index)
{
    const auto [centre, radius] = spheres[index];
    planes_.clear();
    for (int k = 0; k < std::ssize(spheres); ++k) {
        const Sphere& other = spheres[k];
        const Vec3 toOther = other.centre - centre;
        const double distance2 = normSquared(toOther);
        const bool overlaps = distance2 - square(radius + other.radius) < -touchTolerance;
        if (!overlaps || k == index)
            continue;
        if (distance2 - square(radius - other.radius) < touchTolerance) {
            if (radius < other.radius || (radius == other.radius && k < index))
                return false;
            continue;
        }
        const double distance = std::sqrt(distance2);
        const double offset = (distance2 + (square(radius) - square(other.radius))) / (2 * distance);
        if (!addCut(planes_, {toOther / distance, std::abs(offset) < leastOffset ? leastOffset : offset}))
            return false;
    }
    // The deepest cuts first: they hide most of the other faces, which are then given up early.
    std::ranges::sort(planes_, {}, &CuttingPlane::offset);
    return true;
}

/// Seen from the centre, the exposed surface and the faces together fill the whole sky if the centre lies
/// within the share, and cancel if it does not. The volume is the sum of the cones over them.
std::optional<SphereShare> SphereCutter::shareOf(std::span<const Sphere> spheres, int index)
{
    const double radius = spheres[index].radius;
    if (radius == 0 || !findPlanes(spheres, index))
        return SphereShare{};

    const double sphereArea = 4 * pi * square(radius), sphereVolume = sphereArea * radius / 3;
    double areaFraction = planes_.empty() || planes_.front().offset > 0 ? 1 : 0;
    double faceCones = 0;
    for (const CuttingPlane& plane : planes_) {
        const Face face = faces_.measure(planes_, plane, radius);
        areaFraction -= (plane.offset > 0 ? face.solidAngle : -face.solidAngle) / (4 * pi);
        faceCones += face.area * plane.offset / 3;
    }
    const double volumeFraction = areaFraction + faceCones / sphereVolume;
    if (!isFraction(areaFraction) || !isFraction(volumeFraction))
        return std::nullopt;
    return SphereShare{std::clamp(areaFraction, 0.0, 1.0) * sphereArea,
                       std::clamp(volumeFraction, 0.0, 1.0) * sphereVolume};
}

std::optional<SphereShare> resolveShare(SphereCutter& cutter, std::span<Sphere> spheres, int index)
{
    constexpr int attempts = 7;
    constexpr double growth = 0.001;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (const auto share = cutter.shareOf(spheres, index))
            return share;
        spheres[index].radius += growth;
    }
    return std::nullopt;
}

CpkMeasures solidAngleMeasures(std::vector<Sphere> spheres)
{
    CpkMeasures cpk;
    SphereCutter cutter;
    for (int index = 0; index < std::ssize(spheres); ++index) {
        const SphereShare share = resolveShare(cutter, spheres, index).value_or(SphereShare{});
        cpk.volume += cpk.atomVolumes.emplace_back(share.volume);
        cpk.area += cpk.atomAreas.emplace_back(share.area);
    }
    return cpk;
}

} // namespace zq::test
