/*
 * Measures a union of spheres by giving each sphere its own share of area and volume and summing
 * the shares. Atoms first become spheres with tabulated radii, then InitRWD prepares the work
 * space that SphereUnion uses. For each sphere, resolve repeats attempt, which builds the pair
 * planes when they are out of date. Spheres grown on the way keep their new radius for those
 * measured later.
 */
#include "property/volume/cpk_volume.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/output.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zq {

double CpkMeasures::ovality() const
{
    // The cube root is the radius of the sphere of equal volume. A lone sphere of radius 2 gives
    // 16 pi / 16 pi = 1.
    return area / (4 * pi * square(std::cbrt(3 * volume / (4 * pi))));
}

int tabulatedElement(int atomicNumber)
{
    return std::clamp(atomicNumber, 0, static_cast<int>(defaultVdwRadii().size()) - 1);
}

SphereUnion::SphereUnion(std::span<Sphere> spheres) : work_(volumeWork()), spheres_(spheres) {}

int SphereUnion::attempt(int index, std::span<double> atomAreas, std::span<double> atomVolumes)
{
    // The planes of all pairs are made once and again only when a radius grows; what the evaluation of one
    // sphere drops is restored afterwards, so that each sphere sees them as made.
    if (!planesCurrent_) {
        find_planes_(work_, spheres_);
        planesCurrent_ = true;
    }
    SphereSlots& own = work_.spheres[index];
    const double radius = spheres_[index].radius;
    // Growth cannot make such a sphere finite, so resolve uses up its attempts and counts it as
    // unresolved.
    if (!std::isfinite(radius) || !isFinite(spheres_[index].centre))
        return index;
    // No plane cuts this sphere, so it keeps its whole surface and volume: radius 1.5 gives about
    // 28.27 and 14.14.
    if (own.count == 0) {
        atomAreas[index] = 4 * pi * square(radius);
        atomVolumes[index] = atomAreas[index] * radius / 3;
        return -1;
    }
    // Of two identical spheres, find_planes_ buries the later one, so the pair counts once.
    if (own.count == SphereSlots::buried) {
        atomAreas[index] = atomVolumes[index] = 0;
        return -1;
    }
    std::vector<bool> active;
    for (const PlaneSlot& slot : own.slots)
        active.push_back(work_.planes[slot.plane].active);
    // find_apices_ may set this count to buried and switch off planes that the partner spheres
    // still need.
    const int count = own.count;
    const bool resolved = dosphere_(work_, spheres_, 1, index, atomAreas, atomVolumes);
    own.count = count;
    for (std::size_t slot = 0; slot < own.slots.size(); ++slot)
        work_.planes[own.slots[slot].plane].active = active[slot];
    return resolved ? -1 : index;
}

bool SphereUnion::resolve(int index, std::span<double> atomAreas, std::span<double> atomVolumes)
{
    constexpr int attempts = 7;
    constexpr double growth = 0.001;
    for (int call = 1;; ++call) {
        const int failed = attempt(index, atomAreas, atomVolumes);
        if (failed < 0)
            return true;
        // Seven attempts allow six growths, 0.006 Angstrom at most.
        if (call == attempts)
            return false;
        spheres_[failed].radius += growth;
        // The planes depend on the radii, so the next attempt must rebuild them.
        planesCurrent_ = false;
    }
}

std::optional<CpkMeasures> measureCpk(std::vector<Sphere> spheres)
{
    const int n = static_cast<int>(spheres.size());
    // Declared before InitRWD, so that it also leaves scope on the early return.
    const WorkSpaceRelease release;
    if (InitRWD(n) != 0) {
        ZQ_printf("Memory error: not enough memory to calculate volumes\n");
        return std::nullopt;
    }
    CpkMeasures cpk;
    cpk.atomAreas.assign(spheres.size(), 0);
    cpk.atomVolumes.assign(spheres.size(), 0);
    // The union refers to this function's own vector, so growth never reaches the caller's radii.
    SphereUnion spheresUnion(spheres);
    for (int index = 0; index < n; ++index)
        cpk.unresolvedSpheres += !spheresUnion.resolve(index, cpk.atomAreas, cpk.atomVolumes);
    if (cpk.unresolvedSpheres > 0)
        ZQ_printf("\nWARNING: Possible inaccuracies in volume calculation\n\n");
    for (int index = 0; index < n; ++index) {
        cpk.volume += cpk.atomVolumes[index];
        cpk.area += cpk.atomAreas[index];
    }
    return cpk;
}

std::optional<CpkMeasures> measureCpk(std::span<const Vec3> xyz, std::span<const int> atomicNumbers)
{
    std::vector<Sphere> spheres;
    spheres.reserve(xyz.size());
    // Needs an atomic number for each position.
    for (std::size_t atom = 0; atom < xyz.size(); ++atom)
        spheres.push_back({xyz[atom], defaultVdwRadii()[tabulatedElement(atomicNumbers[atom])]});
    return measureCpk(std::move(spheres));
}

} // namespace zq
