// A quick van der Waals volume and area: whole spheres, less the caps that bonded neighbours cut off.

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/dynamics/dynamics_state.hpp"
#include "mechanics3/nonbonded/verlet_list.hpp"

namespace zq {
namespace {

struct Extent {
    double volume = 0, area = 0;

    // The cutting plane lies where both spheres meet: two radii of 1.7 at a separation of 1.5 put
    // it 0.75 from the centre, so the cap is 0.95 high. The clamp covers the other cases. Spheres
    // that do not touch give a height of 0, and a sphere wholly inside its neighbour gives 2r,
    // which takes off exactly its own volume and area.
    void removeCap(double radius, double otherRadius, double separation)
    {
        const double plane = (square(separation) + square(radius) - square(otherRadius)) / (2 * separation);
        const double height = std::clamp(radius - plane, 0.0, 2 * radius);
        volume -= pi * square(height) * (radius - height / 3);
        area -= twoPi * radius * height;
    }
};

Extent extentOf(const MmMolecule& m, const Vec3* xyz, AtomRange atoms)
{
    const auto radiusOf = [&](int atom) { return vdwRadiusOf(m.atomicNumbers[atom]); };
    Extent extent;
    for (int atom = atoms.first; atom <= atoms.last; ++atom) {
        const double radius = radiusOf(atom);
        // One atom without a radius makes the volume 0, while the area keeps the whole spheres
        // added before it.
        if (m.atomicNumbers[atom] < 1 || radius <= 0)
            return {0, extent.area};
        extent.area += 4 * pi * square(radius);
        extent.volume += 4 * pi * square(radius) * radius / 3;
    }
    if (!m.ff)
        return extent;
    for (const Stretch& bond : m.ff->terms.stretches) {
        const auto [i, j] = bond.atoms;
        // Coincident atoms are passed over because removeCap divides by the separation.
        if (!atoms.contains(i) || !atoms.contains(j) || xyz[i] == xyz[j])
            continue;
        extent.removeCap(radiusOf(i), radiusOf(j), distance(xyz[i], xyz[j]));
        extent.removeCap(radiusOf(j), radiusOf(i), distance(xyz[i], xyz[j]));
    }
    return extent;
}

} // namespace
} // namespace zq

// A negative `molIndex` measures all atoms. A null pointer or an index past the last molecule
// gives 0, and coordinates that are not finite give -1 for both results.
double TotalMolecularVolume(const double* xyz, int molIndex, double* area, MmMolecule* m)
{
    zq::Extent extent;
    if (m && xyz &&
        !zq::allFinite(std::span(xyz, 3 * std::size_t(m->natoms())), "the coordinates of the atoms")) {
        constexpr double refused = -1;
        if (area)
            *area = refused;
        return refused;
    }
    if (m && xyz && molIndex < std::ssize(m->molGroups)) {
        const zq::AtomRange atoms =
            molIndex < 0 ? zq::AtomRange{0, m->natoms() - 1} : zq::atomsOfMolecule(*m, molIndex);
        extent = zq::extentOf(*m, reinterpret_cast<const zq::Vec3*>(xyz), atoms);
    }
    if (area)
        *area = extent.area;
    return extent.volume;
}
