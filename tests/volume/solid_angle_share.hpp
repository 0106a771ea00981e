// One sphere's share of a union of spheres by solid angles, an independent reference for the library's arcs
// and festoons. The radical plane of each overlapping neighbour cuts a cap off the sphere; what is left is
// bounded by exposed surface and by flat faces (Dodd and Theodorou, Mol. Phys. 72, 1313).
#pragma once

#include "property/volume/cpk_volume.hpp"
#include "tests/volume/solid_angle_face.hpp"

#include <optional>
#include <span>
#include <vector>

namespace zq::test {

struct SphereShare {
    double area = 0; ///< of the surface that lies inside no other sphere
    double volume = 0;
};

/// Keeps its scratch from one sphere to the next.
class SphereCutter {
public:
    /// Nothing if the outcome is not a part of the sphere, as when its radius is not a number.
    std::optional<SphereShare> shareOf(std::span<const Sphere> spheres, int index);

private:
    /// False if the sphere lies inside another one, or two opposite caps cover it.
    bool findPlanes(std::span<const Sphere> spheres, int index);

    std::vector<CuttingPlane> planes_;
    FaceMeter faces_;
};

/// The share of one sphere. While that cannot be resolved, its radius grows by 0.001 Angstrom, a few times.
std::optional<SphereShare> resolveShare(SphereCutter& cutter, std::span<Sphere> spheres, int index);

/// The whole union, sphere by sphere; unresolved spheres count 0.
CpkMeasures solidAngleMeasures(std::vector<Sphere> spheres);

} // namespace zq::test
