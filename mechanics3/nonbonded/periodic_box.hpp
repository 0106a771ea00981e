// The minimum-image convention, as one formula that also serves without a box.
#pragma once

#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

namespace zq {

struct PeriodicBox {
    Vec3 edges, inverseEdges; ///< both 0 along an axis that does not repeat

    PeriodicBox() = default;
    explicit PeriodicBox(Vec3 boxEdges)
    {
        for (int axis = 0; axis < 3; ++axis) {
            if (boxEdges[axis] > 0) {
                edges[axis] = boxEdges[axis];
                inverseEdges[axis] = 1 / boxEdges[axis];
            }
        }
    }

    static PeriodicBox of(const _MMFFprops& ff)
    {
        return ff.runFlags2.boundary() == Boundary::Periodic ? PeriodicBox(ff.mol->boxEdges) : PeriodicBox();
    }

    constexpr bool repeats() const { return edges != Vec3{}; }

    /// The shortest of the vectors that differ from `d` by whole edges.
    constexpr Vec3 nearestImage(Vec3 d) const
    {
        return {d.x - edges.x * nearestWhole(d.x * inverseEdges.x),
                d.y - edges.y * nearestWhole(d.y * inverseEdges.y),
                d.z - edges.z * nearestWhole(d.z * inverseEdges.z)};
    }

    /// Adding 1.5 * 2^52 pushes the fraction out of a double. Unlike nearbyint, this vectorises on any x86.
    static constexpr double nearestWhole(double x) { return (x + 0x1.8p52) - 0x1.8p52; }
};

} // namespace zq
