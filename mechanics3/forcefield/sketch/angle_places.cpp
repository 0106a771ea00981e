/*
 * Finds the place of an angle in a sketch, from which its reference angle and stiffness are later
 * chosen. `classifyAngle` first asks for the rings that hold the whole angle; if there are some,
 * `cornerWithin` names the corner. Otherwise it looks at the rings of the two bonds, and an angle
 * that leaves a chair or boat goes through `classifySubstituent`, which also decides between axial
 * and equatorial. That path can write a wedge into the drawing's bonds, so later angles may see a
 * different bond type.
 */
#include "mechanics3/forcefield/sketch/angle_places.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <cmath>

namespace zq::sketch {
namespace {

Corner cornerWithin(const RingConf& ring, const AngleAtoms& angle)
{
    const auto [a, centre, b] = angle.atoms;
    if (ring.isChairOrBoat())
        return ring.isPeak(centre) ? Corner::Peak : ring.isObtuse(centre) ? Corner::Obtuse : Corner::Side;
    if (ring.kind != RingShape::Norbornene)
        return Corner::None;
    if (ring.isPeak(centre))
        return Corner::BridgedPeak;
    // In a ring P1-X-O-P2-Y-Z, with P1 and P2 the peaks and O the `firstObtuse`, O gives
    // BridgeSideOfSecondPeak, Y BesideSecondPeak, X BridgeSideOfFirstPeak and Z BesideFirstPeak.
    if (isOneOf(ring.secondPeak, a, b))
        return centre == ring.firstObtuse ? Corner::BridgeSideOfSecondPeak : Corner::BesideSecondPeak;
    return isOneOf(ring.firstObtuse, a, b) ? Corner::BridgeSideOfFirstPeak : Corner::BesideFirstPeak;
}

RingBeside ringBeside(const PathRings& first, const PathRings& second)
{
    if (first.count == 0 && second.count == 0)
        return RingBeside::None;
    // The smaller ring wins, whichever bond it belongs to: a three-ring on one side hides a
    // four-ring on the other.
    if (first.ring3 != noRing || second.ring3 != noRing)
        return RingBeside::Three;
    return first.ring4 != noRing || second.ring4 != noRing ? RingBeside::Four : RingBeside::Larger;
}

/// An angle between a bond of a chair or boat and a bond that leaves it.
struct Substituent {
    RingConf ring;
    int inner, centre, outer;
    int otherInner = noAtom; ///< the centre's other neighbour in the ring

    Corner corner() const
    {
        if (ring.isPeak(centre))
            return ring.isObtuse(inner) ? Corner::OffPeakByObtuse : Corner::OffPeak;
        if (ring.isObtuse(centre))
            return ring.isPeak(inner) ? Corner::OffObtuseByPeak : Corner::OffObtuse;
        return ring.isPeak(inner) ? Corner::OffSideByPeak : Corner::OffSide;
    }
};

// Both angles that a substituent makes with the ring bonds get the same answer, since the tests
// don't depend on which ring neighbour is `inner`.
bool isAxial(const Drawing& drawing, const Substituent& s)
{
    const auto isAcute = [&](int from) { return drawing.degreesAt(from, s.centre, s.outer) < 90; };
    if (s.ring.isPeak(s.centre)) {
        const auto xyz = drawing.xyz;
        const Vec3 middle = (xyz[s.inner] + xyz[s.otherInner]) / 2;
        const int obtuse = s.ring.isObtuse(s.inner) ? s.inner : s.otherInner;
        // The turn is taken about the line from the midpoint of the two ring neighbours to the
        // peak. In a flat drawing it is 0 or 180 degrees, and 0, on the obtuse neighbour's side,
        // means axial.
        return std::abs(dihedralAngle(xyz[obtuse], middle, xyz[s.centre], xyz[s.outer])) < pi / 2;
    }
    // Equatorial needs both angles acute, as with the 72.5 and 52.5 degrees of the reference
    // table; its axial pair is 112.5 and 122.5.
    if (s.ring.isObtuse(s.centre))
        return !(isAcute(s.inner) && isAcute(s.otherInner));
    // Only the angle at the peak's bond tells the two apart, 35 against 155 degrees in the
    // reference table. The other one is obtuse either way, 125 or 115.
    return !isAcute(s.ring.isPeak(s.inner) ? s.inner : s.otherInner);
}

void markAxialBond(const Drawing& drawing, const Substituent& s, const AngleAtoms& angle)
{
    const auto [a, centre, b] = angle.atoms;
    const Corner corner = s.corner();
    if (drawing.bond(centre, b) != BondType::Single ||
        (corner != Corner::OffPeak && corner != Corner::OffObtuseByPeak && corner != Corner::OffSideByPeak))
        return;
    // The second peak and the neighbours of the first share one direction, the first peak and the
    // neighbours of the second the reverse, so axial bonds alternate round a chair.
    const bool likeFirstPeak =
        corner == Corner::OffPeak ? centre == s.ring.secondPeak : a == s.ring.firstPeak;
    drawing.addNewWedge(centre, b, likeFirstPeak ? s.ring.direction : reversed(s.ring.direction));
}

void classifySubstituent(const Drawing& drawing, const AngleAtoms& angle, int ringOfA, int ringOfB,
                         AnglePlace& place)
{
    const auto [a, centre, b] = angle.atoms;
    // If both bonds are in a six-ring, `b` is taken as the ring atom when its ring has a shape,
    // and `a` when that ring is plain.
    const bool bIsInner = ringOfA == noRing || drawing.shapeOf(ringOfB).kind != RingShape::Plain;
    const int ring = bIsInner ? ringOfB : ringOfA;
    Substituent s{drawing.shapeOf(ring), bIsInner ? b : a, centre, bIsInner ? a : b};
    if (!s.ring.isChairOrBoat())
        return;
    // Sharing a bond with the centre is not enough: the neighbour must form an angle with `inner`
    // that lies in this very ring, or a fused ring's atom could be picked.
    for (const Neighbour& other : drawing.neighbours(centre))
        if (s.otherInner == noAtom && !isOneOf(other.atom, a, b) &&
            drawing.ringsOfAngle(s.inner, centre, other.atom).ring6 == ring)
            s.otherInner = other.atom;
    // The corner stays None, and the angle is then treated by the number of its centre's
    // neighbours, like one off a plain ring.
    if (s.otherInner == noAtom)
        return;

    place.r6Hint = s.corner();
    place.axial = isAxial(drawing, s);
    if (place.axial)
        markAxialBond(drawing, s, angle);
    if (drawing.printLevel >= 1) {
        ZQ_printf(" off-chair bend '%4s-%4s-%4s' is ", drawing.label(s.inner), drawing.label(centre),
                  drawing.label(s.outer));
        ZQ_printf("%s (%d)\n", place.axial ? " Axial    " : "Equitorial", static_cast<int>(place.r6Hint));
    }
}

} // namespace

AnglePlace classifyAngle(const Drawing& drawing, const AngleAtoms& angle)
{
    const auto [a, centre, b] = angle.atoms;
    AnglePlace place{drawing.ringsOfAngle(a, centre, b)};
    PathRings& rings = place.rings;
    if (rings.count == 0) {
        const PathRings first = drawing.ringsOfBond(a, centre), second = drawing.ringsOfBond(centre, b);
        place.ringBeside = ringBeside(first, second);
        if (place.ringBeside == RingBeside::Larger)
            classifySubstituent(drawing, angle, first.ring6, second.ring6, place);
        return place;
    }

    // Small rings dictate their own angles, 60 and 90 degrees. Were `ring6` kept,
    // `stiffnessFactor` would take the angle for a six-ring's, and a peak found there would have
    // its bonds foreshortened.
    if (rings.ring3 != noRing || rings.ring4 != noRing)
        rings.ring6 = noRing;
    else if (drawing.shapeOf(rings.ring6).kind == RingShape::Plain &&
             drawing.shapeOf(rings.other).isChairOrBoat())
        rings.ring6 = rings.other;
    place.r6Hint = cornerWithin(drawing.shapeOf(rings.ring6), angle);
    return place;
}

} // namespace zq::sketch
