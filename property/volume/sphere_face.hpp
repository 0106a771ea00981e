// The flat face that one plane leaves on a ball that several planes cut: the plane's disk, clipped by the
// traces of the others. The ball's centre is the origin.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <span>
#include <vector>

namespace zq {

/// Cuts off the points x with normal . x > offset. The offset is never 0, so the centre has a side.
struct CuttingPlane {
    Vec3 normal;
    double offset = 0;
};

struct Face {
    double area = 0;
    double solidAngle = 0; ///< as seen from the centre; not negative
};

/// Keeps its scratch from one face to the next.
class FaceMeter {
public:
    Face measure(std::span<const CuttingPlane> planes, int index, double ballRadius);

private:
    /// Another plane's trace, in coordinates about the centre of the disk: it cuts off x * u + y * v >
    /// offset.
    struct Trace {
        double u, v, offset;
    };

    /// The stretch of a trace that bounds the face, measured anticlockwise from its point nearest the centre.
    struct Edge {
        double start, end;
    };

    /// False if another plane cuts off the whole disk.
    bool findTraces(std::span<const CuttingPlane> planes, int index, double diskRadius);
    Edge edgeAlong(int index, double diskRadius) const;

    std::vector<Trace> traces_;
};

} // namespace zq
