/*
 * Adds up, atom by atom, the energy and gradient that a soft box wall or a uniform field along z
 * gives. Each atom gets a fresh AtomTerm; the wall planes add to it one after another, and addTo
 * then spreads it over the caller's spans and hands back its energy for the total. Wallpotential
 * takes the nearest face on each axis first and the planes of wallMode after, an order that the
 * virial depends on.
 */
#include "mechanics3/energy/wall_and_field.hpp"

#include "ZQUtils/utils/constants.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>

namespace zq {
namespace {

/// Values of `wallMode`. The last also stands for all above it.
constexpr int floorMode = 1, innerPlanesMode = 2, piercedFloorMode = 3;

constexpr int wallPower = 12;

constexpr double toWallPower(double x)
{
    // The cube squared twice is x^12, so 2 goes 8, 64, 4096.
    return square(square(x * x * x));
}

struct AtomTerm {
    double energy = 0;
    Vec3 gradient;

    /// `distance` is signed: the plane's coordinate along the axis less the atom's.
    void repelFromPlane(int axis, double distance, double strength)
    {
        // The power is even, so the energy is the same on both sides of the plane; the sign of the
        // distance survives in the gradient alone. With strength 1, a distance of -1 gives energy
        // 1 and gradient -12, which pushes the atom towards higher coordinates.
        const double repulsion = strength / toWallPower(distance);
        energy += repulsion;
        gradient[axis] += wallPower * repulsion / distance;
    }

    double addTo(int atom, std::span<Vec3> gradients, std::span<double> energies) const
    {
        if (!gradients.empty())
            gradients[atom] += gradient;
        // Atoms past the end of a shorter span still count in the returned energy.
        if (atom < std::ssize(energies))
            energies[atom] += energy;
        return energy;
    }
};

/// A weak floor at y = 0, with a round hole about the y axis whose rim is smooth.
void addPiercedFloor(AtomTerm& term, Vec3 position, double strength, double wallRadius)
{
    const double holeSquared = square(0.95 * wallRadius);
    const Vec3 radial{position.x, 0, position.z};
    // A radius of zero or less means no floor at all, and leaving here also keeps holeSquared from
    // being a zero divisor below.
    if (wallRadius <= 0 || normSquared(radial) <= holeSquared)
        return;
    // h climbs from 0 at the rim to 1 where the squared radius is twice holeSquared. For
    // wallRadius 10 the rim is at 9.5 and the full floor starts near 13.4; at h = 0.5 the factor
    // h*h*(3 - 2h) is 0.5.
    const double h = std::min(normSquared(radial) / holeSquared - 1, 1.0), floorStrength = 0.1 * strength;
    term.repelFromPlane(1, -position.y, h * h * (3 - 2 * h) * floorStrength);
    // The floor's strength varies with the radius, so its slope, 6h(1 - h) times dh/dr, adds a
    // radial part. It vanishes at h = 0 and h = 1, which keeps the gradient continuous at both
    // ends.
    term.gradient += 12 * h * (1 - h) / holeSquared * floorStrength / toWallPower(position.y) * radial;
}

void addFurtherPlanes(AtomTerm& term, Vec3 position, double strength, Vec3 edges, const Box& box)
{
    if (box.wallMode == floorMode)
        term.repelFromPlane(1, -position.y, strength);
    else if (box.wallMode == innerPlanesMode)
        for (int axis = 0; axis < 3; ++axis)
            term.repelFromPlane(axis, edges[axis] / 2 - box.wallShift[axis] - position[axis], strength);
    else if (box.wallMode >= piercedFloorMode)
        addPiercedFloor(term, position, strength, box.wallRadius);
}

} // namespace

double Wallpotential(std::span<const Vec3> xyz, std::span<Vec3> gradient, double& wallVirial,
                     std::span<double> atomEnergy, double sigma, double eps, Vec3 edges, const _MMFFprops& ff)
{
    wallVirial = 0;
    if (ff.runFlags2.boundary() == Boundary::Periodic)
        return 0;
    double energy = 0;
    for (int atom = 0; atom < std::ssize(xyz); ++atom) {
        const double rStar = ff.vdw.empty() ? 0 : ff.vdw.ofAtoms(atom, atom).rStar;
        // Chosen so that the energy equals eps at a distance of (rStar + sigma) / 2.
        const double strength = eps * toWallPower((rStar + sigma) / 2);
        AtomTerm term;
        for (int axis = 0; axis < 3; ++axis) {
            const double x = xyz[atom][axis], nearestFace = (x < 0 ? -0.5 : 0.5) * edges[axis];
            term.repelFromPlane(axis, nearestFace - x, strength);
        }
        // Must stay ahead of the further planes, as term.energy holds just the three faces here.
        wallVirial += wallPower * term.energy;
        addFurtherPlanes(term, xyz[atom], strength, edges, *ff.mol);
        energy += term.addTo(atom, gradient, atomEnergy);
    }
    return energy;
}

double ExternalPotential(std::span<const Vec3> xyz, std::span<Vec3> gradient, FieldKind kind,
                         std::span<double> atomEnergy, double strength, double height, const _MMFFprops& ff)
{
    const bool gravity = kind == FieldKind::Gravity;
    const std::vector<double>& couplings = gravity ? ff.mol->dynamics.dynMasses : ff.partialCharges;
    if (strength == 0 || (!gravity && kind != FieldKind::Electric) || couplings.size() < xyz.size())
        return 0;
    // With height 20, an atom at z = 4 is 14 above the floor.
    const double zeroLevel = gravity ? -height / 2 : 0;
    double energy = 0;
    for (int atom = 0; atom < std::ssize(xyz); ++atom) {
        const double slope = strength * couplings[atom];
        energy +=
            AtomTerm{slope * (xyz[atom].z - zeroLevel), {0, 0, slope}}.addTo(atom, gradient, atomEnergy);
    }
    return energy;
}

} // namespace zq
