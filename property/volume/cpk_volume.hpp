// The van der Waals (CPK) volume and surface area of a molecule, taken as a union of spheres, and each
// atom's share of both. The radical plane of each overlapping pair cuts the union into the atoms' cells of
// the power diagram, so the shares are exact up to rounding and add up to the totals.
#pragma once

#include "property/volume/volume_work.hpp"

#include <optional>
#include <span>
#include <vector>

namespace zq {

struct CpkMeasures {
    double volume = 0, area = 0; ///< Angstrom^3 and Angstrom^2
    std::vector<double> atomVolumes, atomAreas;
    /// Spheres whose shares stayed unresolved after the retries: the totals leave their true shares out.
    int unresolvedSpheres = 0;

    /// The area over that of a sphere of the same volume.
    double ovality() const;
};

/// The element whose radius serves for `atomicNumber`: the nearest that radius tables have.
int tabulatedElement(int atomicNumber);

/// With the default radius of each element. Nothing when the work space cannot be had, which is reported.
std::optional<CpkMeasures> measureCpk(std::span<const Vec3> xyz, std::span<const int> atomicNumbers);

/// Warns if a sphere could not be resolved.
std::optional<CpkMeasures> measureCpk(std::vector<Sphere> spheres);

/// The shares of the spheres of a union, one at a time, in the work space that InitRWD made.
class SphereUnion {
public:
    /// The radii may grow while shares are resolved.
    explicit SphereUnion(std::span<Sphere> spheres);

    /// One attempt at the share of sphere `index`, into the per-atom arrays: -1, or the sphere that failed.
    int attempt(int index, std::span<double> atomAreas, std::span<double> atomVolumes);

    /// While the share cannot be resolved, the failed sphere grows by 0.001 Angstrom, for at most 7 attempts.
    bool resolve(int index, std::span<double> atomAreas, std::span<double> atomVolumes);

private:
    VolumeWork& work_;
    std::span<Sphere> spheres_;
    bool planesCurrent_ = false;
};

} // namespace zq
