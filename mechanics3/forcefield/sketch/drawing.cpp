#include "mechanics3/forcefield/sketch/drawing.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace zq::sketch {
namespace {

constexpr int sixRing = 6, across = 3;

/// A six-ring whose positions count on from a chosen atom, in either direction.
struct Hexagon {
    const Drawing& drawing;
    const Ring& ring;
    int origin = 0;

    int operator[](int position) const { return ring.atoms[(origin + position + sixRing) % sixRing]; }
    Vec3 at(int position) const { return drawing.xyz[(*this)[position]]; }
    Hexagon from(int position) const { return {drawing, ring, (origin + position) % sixRing}; }

    double degreesAt(int p) const { return toDegrees(bondAngle(at(p - 1), at(p), at(p + 1))); }

    /// About the bond that leaves position `p`. In a flat drawing it is near 0 or near 180.
    double twistAfter(int p) const
    {
        return std::abs(toDegrees(dihedralAngle(at(p - 1), at(p), at(p + 1), at(p + 2))));
    }

    PathRings ringsAt(int p) const
    {
        return drawing.ringsOfAngle((*this)[p - 1], (*this)[p], (*this)[p + 1]);
    }

    /// How far the origin is drawn above its two neighbours.
    double rise() const { return at(0).y - (at(-1).y + at(1).y) / 2; }

    /// Multiple bonds never become wedges.
    void markPeak(int peak, int first, int second, WedgeDirection direction) const
    {
        const Hexagon& atoms = *this;
        if (drawing.bond(atoms[peak], atoms[first]) != BondType::Single ||
            drawing.bond(atoms[peak], atoms[second]) != BondType::Single)
            return;
        drawing.addNewWedge(atoms[peak], atoms[first], direction);
        drawing.addNewWedge(atoms[peak], atoms[second], direction);
    }
};

/// The sharpest first; but in a tangle of them, one that lies across from the first is put second.
std::vector<int> acutePositions(const Hexagon& ring)
{
    constexpr double acute = 85;
    std::vector<int> positions;
    for (int p = 0; p < sixRing; ++p)
        if (ring.degreesAt(p) < acute)
            positions.push_back(p);
    std::ranges::stable_sort(positions, {}, [&](int p) { return ring.degreesAt(p); });
    if (positions.size() >= 5 && std::abs(positions[2] - positions[0]) == across)
        std::swap(positions[1], positions[2]);
    return positions;
}

/// Where the ring turns the other way than at both neighbours.
std::vector<int> twistedPositions(const Hexagon& ring)
{
    constexpr double twisted = 45;
    std::vector<int> positions;
    for (int p = 0; p < sixRing; ++p)
        if (ring.twistAfter(p) > twisted && ring.twistAfter(p - 1) > twisted)
            positions.push_back(p);
    return positions;
}

bool isNorborneneAtOrigin(const Hexagon& ring)
{
    const PathRings path = ring.ringsAt(0);
    return ring.degreesAt(0) < 150 && path.count > 0 &&
           std::max({path.ring3, path.ring4, path.ring5, path.other}) == noRing;
}

/// The bridge is the neighbour of the second peak that closes a ring with each of its ring bonds.
int atomBesideBridge(const Hexagon& ring)
{
    const Drawing& drawing = ring.drawing;
    const int peak = ring[across], before = ring[2], after = ring[4];
    for (const Neighbour& neighbour : drawing.neighbours(peak)) {
        const int bridge = neighbour.atom;
        if (bridge != before && bridge != after && drawing.ringsOfAngle(before, peak, bridge).count > 0 &&
            drawing.ringsOfAngle(after, peak, bridge).count > 0)
            return drawing.degreesAt(after, peak, bridge) > drawing.degreesAt(before, peak, bridge) ? before
                                                                                                    : after;
    }
    return noAtom;
}

RingConf norborneneBoat(const Hexagon& ring)
{
    const Drawing& drawing = ring.drawing;
    if (drawing.printLevel >= 1)
        ZQ_printf("Found a norbornene boat %s %s\n", drawing.label(ring[0]), drawing.label(ring[across]));
    const WedgeDirection direction = ring.rise() > 0 ? WedgeDirection::Down : WedgeDirection::Up;
    ring.markPeak(0, 1, -1, direction);
    ring.markPeak(across, 4, 2, direction);
    return {.kind = RingShape::Norbornene,
            .firstPeak = ring[0],
            .secondPeak = ring[across],
            .firstObtuse = atomBesideBridge(ring)};
}

/// Whether the far peak is drawn towards position 1, seen along the ring's long axis.
bool leansForward(const Hexagon& ring)
{
    const Vec3 near = (ring.at(-1) + ring.at(1)) / 2, far = (ring.at(-2) + ring.at(2)) / 2;
    const Vec3 axis = directionOf(far - near), tip = ring.at(across) - far;
    return dot(ring.at(1) - near, tip - dot(tip, axis) * axis) > 0;
}

void reportChairOrBoat(const Hexagon& ring, const RingConf& shape)
{
    const Drawing& drawing = ring.drawing;
    const bool isChair = shape.kind == RingShape::Chair;
    const auto label = [&](int p) { return drawing.label(ring[p]); };
    const auto mark = [&](int p) { return shape.isObtuse(ring[p]) ? '+' : '-'; };
    ZQ_printf("DEBUG: found std-%s : <%s>%c%s-%s%c<%s>%c%s-%s%c\n", isChair ? "Chair" : "Boat", label(0),
              mark(1), label(1), label(2), mark(2), label(across), mark(-2), label(-2), label(-1), mark(-1));
    if (drawing.printLevel >= 3)
        ZQ_printf("Found %5s Peaks %4s %4s Obtuse %4s %4s\n", isChair ? "chair" : "boat", label(0),
                  label(across), drawing.label(shape.firstObtuse), drawing.label(shape.secondObtuse));
}

RingConf chairOrBoat(const Hexagon& sharpest)
{
    const bool isBoat = sharpest.twistAfter(1) < 30;
    // A peak that two six-rings share is the first of both.
    const Hexagon ring = sharpest.from(sharpest.ringsAt(across).otherSize == sixRing ? across : 0);
    // The wide angles lie beside each peak on its own side of the ring's long axis: in a chair the peaks
    // are drawn on opposite sides, in a boat on the same one.
    const int side = leansForward(ring) == isBoat ? 1 : -1;
    const RingConf shape{.kind = isBoat ? RingShape::Boat : RingShape::Chair,
                         .firstPeak = ring[0],
                         .secondPeak = ring[across],
                         .firstObtuse = ring[side],
                         .secondObtuse = ring[isBoat ? 2 * side : -2 * side],
                         .direction = ring.rise() < 0 ? WedgeDirection::Up : WedgeDirection::Down};
    reportChairOrBoat(ring, shape);
    ring.markPeak(0, 1, -1, shape.direction);
    ring.markPeak(across, 2, -2, isBoat ? shape.direction : reversed(shape.direction));
    return shape;
}

RingConf classify(const Hexagon& ring)
{
    const std::vector<int> acute = acutePositions(ring), twisted = twistedPositions(ring);
    const bool hasOneSharpPeak = acute.size() <= 1 || ring.degreesAt(acute[1]) > 40;
    if (twisted.size() == 1 && hasOneSharpPeak && isNorborneneAtOrigin(ring.from(twisted[0])))
        return norborneneBoat(ring.from(twisted[0]));
    if (acute.size() >= 2 && std::abs(acute[1] - acute[0]) == across)
        return chairOrBoat(ring.from(acute[0]));
    return {};
}

void reportRings(const Drawing& drawing)
{
    const std::vector<Ring>& rings = drawing.ff.rings.rings;
    const auto sixRings = std::ranges::count(rings, sixRing, &Ring::size);
    const auto shaped =
        std::ssize(rings) - std::ranges::count(drawing.shapes, RingShape::Plain, &RingConf::kind);
    ZQ_printf(" found %d rings", static_cast<int>(rings.size()));
    if (sixRings > 0)
        ZQ_printf(", %d 6-member rings", static_cast<int>(sixRings));
    if (shaped > 0)
        ZQ_printf(", %d chair/boats", static_cast<int>(shaped));
    ZQ_printf("\n");
}

} // namespace

/// The molecule keeps its bond orders, which other force fields type by; the host learns of the wedge from
/// NEW_2DWEDGES.
void Drawing::addNewWedge(int from, int to, WedgeDirection direction) const
{
    appendRow(mol.propDict, "NEW_2DWEDGES", std::array{from + 1.0, to + 1.0, static_cast<double>(direction)});
    ignoreStatus(ff.bondTable.add(from, to, wedgeBond), "the wedge is kept in NEW_2DWEDGES all the same");
}

void classifyRings(Drawing& drawing)
{
    for (const Ring& ring : drawing.ff.rings.rings)
        drawing.shapes.push_back(ring.size() == sixRing ? classify({drawing, ring}) : RingConf{});
    if (drawing.printLevel >= 1)
        reportRings(drawing);
}

} // namespace zq::sketch
