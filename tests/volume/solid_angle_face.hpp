// The flat face that one plane leaves on a ball that several planes cut: the plane's disk, clipped by the
// traces of the others. The ball's centre is the origin.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <span>
#include <vector>

namespace zq::test {

/// Cuts off the points x with normal . x > offset. The offset is never 0, so the centre has a side.
struct CuttingPlane {
    Vec3 normal;
    double offset = 0;
};

/// Adds a cut. One that is nearly parallel to an earlier one is made exactly so, since the two could not be
/// intersected, and of two that face the same way the deeper stays. False if two opposite cuts leave nothing.
bool addCut(std::vector<CuttingPlane>& cuts, CuttingPlane cut);

struct Face {
    double area = 0;
    double solidAngle = 0; ///< as seen from the centre; not negative
};

/// Keeps its scratch from one face to the next.
class FaceMeter {
public:
    /// The face of `plane`, one of the `planes` that addCut gathered.
    Face measure(std::span<const CuttingPlane> planes, const CuttingPlane& plane, double ballRadius);

private:
    /// The stretch of a trace that bounds the face, measured anticlockwise from its point nearest the centre.
    struct Edge {
        double start, end;
    };

    /// False if another plane cuts off the whole disk.
    bool findTraces(std::span<const CuttingPlane> planes, const CuttingPlane& plane, double diskRadius);
    Edge edgeAlong(const CuttingPlane& trace, double diskRadius) const;

    std::vector<CuttingPlane> traces_; ///< of the other planes, in the x and y of the disk
};

} // namespace zq::test
