/*
 * Measures the volume and surface area of a molecule as a union of spheres, for a host that passes
 * raw pointers. Two entry points give the whole molecule to measureCpk and copy out totals and,
 * where the caller gave an array, values per atom. The other two work on chosen spheres: they
 * check their arguments, take a WorkSpaceRelease, call InitRWD and only then compute, so the
 * thread's work space is gone again when they return. Return codes are not uniform: getvolume_
 * reports success as 0, GetCPKVolumeAreaExp as 1, and volume_ answers through failedSphere.
 */
#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "property/auxil/host_arrays.hpp"
#include "property/volume/cpk_volume.hpp"

#include <zqmin/volume.h>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>
#include <vector>

using namespace zq;

namespace {

/// The host's table begins with the radius of `firstElement`.
std::optional<CpkMeasures> measureForHost(std::span<const Vec3> xyz, const int* atomicNumbers,
                                          const double* radii, int firstElement)
try {
    std::vector<Sphere> spheres;
    for (std::size_t atom = 0; atom < xyz.size(); ++atom) {
        const int element = tabulatedElement(atomicNumbers[atom]);
        // With firstElement 1, element 6 reads radii[5]; with 0 it reads radii[6]. The default
        // table is indexed by the element itself. Only a negative entry selects the default: a
        // radius of 0 is kept.
        const double radius = radii[element - firstElement];
        spheres.push_back({xyz[atom], radius < 0 ? defaultVdwRadii()[element] : radius});
    }
    return measureCpk(std::move(spheres));
} catch (const std::bad_alloc&) {
    // The empty result lets each caller turn the failure into its own return code.
    ZQ_printf("Memory error: not enough memory to calculate volumes\n");
    return std::nullopt;
}

bool finiteAtoms(std::size_t count, const double* xyz)
{
    // Coordinates are packed as x, y, z per atom, so 2 atoms mean 6 numbers.
    return allFinite(std::span(xyz, 3 * count), "the coordinates of the atoms");
}

bool finiteAtoms(const int* count, const double* x, const double* y, const double* z)
{
    const std::size_t n = countOf(count);
    return allFinite(std::span(x, n), "the coordinates of the atoms") &&
           allFinite(std::span(y, n), "the coordinates of the atoms") &&
           allFinite(std::span(z, n), "the coordinates of the atoms");
}

// Takes the radii as given: no negative value is replaced by a default here, unlike in
// measureForHost.
std::vector<Sphere> spheresOf(const int* count, const double* x, const double* y, const double* z,
                              const double* radii)
{
    std::vector<Sphere> spheres(countOf(count));
    for (std::size_t i = 0; i < spheres.size(); ++i)
        spheres[i] = {{x[i], y[i], z[i]}, radii[i]};
    return spheres;
}

} // namespace

int getvolume_(const int* natoms, const double* xyz, const int* atomicNumbers, const double* radii,
               double* volume, double* area, double* atomAreas, double* atomVolumes)
{
    // The atom arrays may be null when there are no atoms. *natoms is read only after the first
    // test has accepted the pointer. The per-atom outputs are left out of the test because they
    // are optional.
    if (!allGiven(natoms, volume, area) || (*natoms > 0 && !allGiven(xyz, atomicNumbers, radii)))
        return 1;
    if (*natoms > 0 && !finiteAtoms(countOf(natoms), xyz))
        return 1;
    const auto cpk = measureForHost(asPoints(xyz, countOf(natoms)), atomicNumbers, radii, 1);
    // The outputs are written only past this point, so a failed call leaves them as they were.
    if (!cpk)
        return 1;
    *volume = cpk->volume;
    *area = cpk->area;
    if (atomAreas)
        std::ranges::copy(cpk->atomAreas, atomAreas);
    if (atomVolumes)
        std::ranges::copy(cpk->atomVolumes, atomVolumes);
    return 0;
}

int GetCPKVolumeAreaExp(const int* natoms, const double* xyz, const int* atomicNumbers, const double* radii,
                        double* volume, double* area, double* atomAreas)
{
    if (!allGiven(natoms, volume, area) || (*natoms > 0 && !allGiven(xyz, atomicNumbers, radii)))
        return 0;
    if (*natoms > 0 && !finiteAtoms(countOf(natoms), xyz))
        return 0;
    const auto cpk = measureForHost(asPoints(xyz, countOf(natoms)), atomicNumbers, radii, 0);
    if (!cpk)
        return 0;
    *volume = cpk->volume;
    *area = cpk->area;
    if (atomAreas)
        std::ranges::copy(cpk->atomAreas, atomAreas);
    return 1;
}

int getCPKav1at(const int* natoms, const int* atom, const double* x, const double* y, const double* z,
                double* radii, double* atomAreas, double* atomVolumes)
{
    if (!allGiven(natoms, atom, x, y, z, radii, atomAreas, atomVolumes))
        return 0;
    // Atoms count from 0 here, whereas volume_ counts its spheres from 1. The test also refuses an
    // empty molecule, as no index fits it.
    if (*atom < 0 || *atom >= *natoms)
        return refuseCall("getCPKav1at", "an atom outside the molecule");
    if (!finiteAtoms(natoms, x, y, z))
        return 1;
    guarded([&] {
        // Declared before InitRWD, so that a work space that was only partly made is released too.
        const WorkSpaceRelease release;
        if (InitRWD(*natoms) != 0)
            return;
        std::vector<Sphere> spheres = spheresOf(natoms, x, y, z, radii);
        SphereUnion spheresUnion(spheres);
        const std::size_t n = spheres.size();
        spheresUnion.resolve(*atom, std::span(atomAreas, n), std::span(atomVolumes, n));
        // Writes back the radii held in the list that the union was built on, so the caller's
        // array is an output as well.
        for (std::size_t i = 0; i < n; ++i)
            radii[i] = spheres[i].radius;
    });
    return 0;
}

/// A sphere without planes is whole; one inside another, or covered by caps, has no share.
void volume_(double* atomAreas, double* atomVolumes, const double* x, const double* y, const double* z,
             const double* radii, const int* natoms, const int* mode, const int* sphere, int* failedSphere)
{
    if (!allGiven(natoms, mode, sphere, failedSphere, atomAreas, atomVolumes, x, y, z, radii))
        return;
    const bool everySphere = *mode != 0;
    // With mode 0 and sphere 3 both bounds are 3 and the loop below runs once, for index 2.
    const int first = everySphere ? 1 : *sphere, last = everySphere ? *natoms : *sphere;
    *failedSphere = first;
    // failedSphere already names the first sphere here, so each early return below counts as a
    // failure. It becomes -1 only after the last sphere is done.
    if (first < 1 || last > *natoms || !finiteAtoms(natoms, x, y, z))
        return;
    guarded([&] {
        const WorkSpaceRelease release;
        if (InitRWD(*natoms) != 0)
            return;
        VolumeWork& work = volumeWork();
        const std::vector<Sphere> spheres = spheresOf(natoms, x, y, z, radii);
        const std::size_t n = spheres.size();
        const std::span areas(atomAreas, n), volumes(atomVolumes, n);
        // Must run once over all spheres before any count is read, since it finds the planes and
        // the buried spheres.
        find_planes_(work, spheres);
        for (int index = first - 1; index < last; ++index) {
            *failedSphere = index + 1;
            const double radius = spheres[index].radius;
            const int planes = work.spheres[index].count;
            // Only the spheres asked for are tested; failedSphere names the one that stops the
            // loop, and results of earlier ones stay.
            if (!std::isfinite(radius))
                return;
            if (planes > 0) {
                if (!dosphere_(work, spheres, 1, index, areas, volumes))
                    return;
            } else if (planes == 0) {
                // For radius 2 the area is 16 pi, about 50.27, and the volume a third of area
                // times radius, about 33.51.
                areas[index] = 4 * pi * square(radius);
                volumes[index] = areas[index] * radius / 3;
            } else {
                areas[index] = volumes[index] = 0;
            }
        }
        *failedSphere = -1;
    });
}
