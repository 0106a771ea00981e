// A sketch while its terms are built: which six-rings are drawn in perspective, and the wedges that say so.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"
#include "mechanics3/typing/ring_queries.hpp"

#include <vector>

namespace zq::sketch {

/// Hosts use higher numbers for wedges of their own.
constexpr BondType wedgeBond{10};

constexpr bool isWedge(BondType bond)
{
    return bond >= wedgeBond;
}

/// As NEW_2DWEDGES holds it.
enum class WedgeDirection { Up = 1, Down = 2 };

constexpr WedgeDirection reversed(WedgeDirection direction)
{
    return direction == WedgeDirection::Up ? WedgeDirection::Down : WedgeDirection::Up;
}

enum class RingShape { Plain, Chair, Boat, Norbornene };

/// The peaks are the two opposite atoms that are drawn as if out of the ring's plane.
struct RingConf {
    RingShape kind = RingShape::Plain;
    int firstPeak = noAtom, secondPeak = noAtom;
    /// The neighbour of each peak at which the ring has a wide angle. A norbornene boat has at most the
    /// first, which lies beside its second peak, on the side of the bridge.
    int firstObtuse = noAtom, secondObtuse = noAtom;
    WedgeDirection direction = WedgeDirection::Up; ///< of the wedges at the first peak

    bool isChairOrBoat() const { return kind == RingShape::Chair || kind == RingShape::Boat; }
    bool isPeak(int atom) const { return atom == firstPeak || atom == secondPeak; }
    bool isObtuse(int atom) const { return atom == firstObtuse || atom == secondObtuse; }
};

struct Drawing : FieldBuild {
    int printLevel = 0;
    std::vector<RingConf> shapes; ///< by ring

    /// Plain for noRing.
    RingConf shapeOf(int ring) const { return ring == noRing ? RingConf{} : shapes[ring]; }

    PathRings ringsOfBond(int a, int b) const { return ringsOfPath(ff.rings, {a, b}); }

    /// Eight-rings are too large to shape an angle.
    PathRings ringsOfAngle(int a, int centre, int b) const
    {
        return ringsOfPath(ff.rings, {a, centre, b}, 7);
    }

    /// Makes the bond a wedge, narrow at `from`, for the terms of this build, and tells the host in
    /// NEW_2DWEDGES.
    void addNewWedge(int from, int to, WedgeDirection direction) const;
};

/// Fills `shapes`, and marks wedges at the peaks.
void classifyRings(Drawing& drawing);

} // namespace zq::sketch
