/*
 * Moves part of a structure by rigid rotations about lines through ring atoms. flipRing derives an
 * angle from the present pucker and leaves the move to twistRing, which checks the ring angles
 * afterwards and turns back if they are too narrow. Such a move carries the substituents along,
 * and fixRing then corrects their torsions by turning each about the two ring bonds. Coordinates
 * are changed in place, and ring[-1] and ring[-2] count backwards from the first atom.
 */
#include "mechanics3/conformer/ring_moves.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/geometry_moves.hpp"

#include <cmath>
#include <vector>

namespace zq {
namespace {

constexpr double narrowestRingAngle = 1.2216944444444444; // 70 degrees
constexpr double substituentTorsion = 2.0944;             // 120 degrees

/// Turns a substituent of the ring's first atom about its two ring bonds in turn, until it stands at
/// `target` from the one and at minus that from the other.
void placeSubstituent(Structure& structure, const ConformerRing& ring, int substituent, double target)
{
    constexpr int maxPasses = 500;
    constexpr double tolerance = 0.005;
    AtomFlags group = initAtomFlags(structure, {ring[0]});
    buildAtomFlags(structure, substituent, group);

    // Answers whether it had to turn the group, so that the loop can tell when both torsions are
    // within tolerance.
    const auto adjust = [&](int from, int hinge, double goal) {
        const double error = goal - torsionOf(structure, from, hinge, ring[0], substituent);
        if (std::abs(error) < tolerance)
            return false;
        rotateGeom(error, structure, ring[0], hinge, group);
        return true;
    };
    for (int pass = 0; pass < maxPasses; ++pass) {
        const bool turned = adjust(ring[1], ring[-1], target);
        // A turn about one bond disturbs the torsion about the other, hence the repeated passes.
        // adjust stands first in the condition so that the second bond is treated in each pass;
        // the loop ends when neither needed a turn, or after maxPasses with the group as it then
        // stands.
        if (!adjust(ring[-1], ring[1], -target) && !turned)
            return;
    }
}

} // namespace

bool checkRing(const Structure& structure, const ConformerRing& ring)
{
    const std::vector<Vec3>& xyz = structure.xyz;
    return bondAngle(xyz[ring[-2]], xyz[ring[-1]], xyz[ring[0]]) > narrowestRingAngle &&
           bondAngle(xyz[ring[2]], xyz[ring[1]], xyz[ring[0]]) > narrowestRingAngle;
}

bool flipRing(Structure& structure, const ConformerRing& ring)
{
    // The torsion is taken about the line from ring[1] to ring[-1], the same axis that twistRing
    // turns about.
    const double pucker = torsionOf(structure, ring[-2], ring[1], ring[-1], ring[0]);
    return twistRing(structure, ring, false, mirroringTurn(pucker));
}

bool twistRing(Structure& structure, const ConformerRing& ring, bool noCheck, double angle)
{
    AtomFlags flap = initAtomFlags(structure, {ring[1], ring[-1]});
    buildAtomFlags(structure, ring[0], flap);
    rotateGeom(angle, structure, ring[-1], ring[1], flap);
    if (noCheck || checkRing(structure, ring))
        return true;
    // The flap and both axis atoms are the same as before, so the opposite angle undoes the move.
    rotateGeom(-angle, structure, ring[-1], ring[1], flap);
    return false;
}

void fixRing(Structure& structure, const ConformerRing& ring)
{
    std::vector<Neighbour> substituents = bondedTo(structure, ring[0], ring[1]);
    std::erase_if(substituents, [&](Neighbour neighbour) { return neighbour.atom == ring[-1]; });
    // More than two substituents cannot share the two positions, so the structure is left alone.
    if (substituents.size() > 2)
        return;

    // How far the substituents are from having the first at `target` and the second opposite.
    const auto costOf = [&](double target) {
        double cost = 0;
        for (const Neighbour& substituent : substituents) {
            const double torsion = torsionOf(structure, ring[1], ring[-1], ring[0], substituent.atom);
            // The remainder takes the short way round the circle: from -170 to 120 degrees counts
            // as 70, not 290.
            cost += std::abs(std::remainder(target - torsion, twoPi));
            target = -target;
        }
        return cost;
    };
    double target = substituentTorsion;
    // Picks the side that needs less turning. Substituents at -110 and 125 degrees cost 130 + 115
    // for a first target of 120, but 10 + 5 for -120, so the sign is changed.
    if (costOf(target) >= costOf(-target))
        target = -target;
    for (const Neighbour& substituent : substituents) {
        placeSubstituent(structure, ring, substituent.atom, target);
        target = -target;
    }
}

} // namespace zq
