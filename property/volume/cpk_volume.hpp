// The van der Waals (CPK) volume and surface area of a molecule, taken as a union of spheres, and each
// atom's share of both. The shares are exact up to rounding, and add up to the totals.
#pragma once

#include "property/volume/sphere_share.hpp"

#include <optional>
#include <span>
#include <vector>

namespace zq {

struct CpkMeasures {
    double volume = 0, area = 0; ///< Angstrom^3 and Angstrom^2
    std::vector<double> atomVolumes, atomAreas;

    /// The area over that of a sphere of the same volume.
    double ovality() const;
};

/// The element whose radius serves for `atomicNumber`: the nearest that radius tables have.
int tabulatedElement(int atomicNumber);

/// With the default radius of each element.
CpkMeasures measureCpk(std::span<const Vec3> xyz, std::span<const int> atomicNumbers);

/// Warns if a sphere could not be resolved.
CpkMeasures measureCpk(std::vector<Sphere> spheres);

/// The share of one sphere. While that cannot be resolved, its radius grows by 0.001 Angstrom, a few times.
std::optional<SphereShare> resolveShare(SphereCutter& cutter, std::span<Sphere> spheres, int index);

} // namespace zq
