// The exact part of a sphere that other spheres leave uncovered. Each of those cuts a cap from it; what is
// left is bounded by circular arcs, and the Gauss-Bonnet theorem gives its area from their curvature and
// corners (Liotard, Hawkins, Lynch, Cramer and Truhlar, J. Comput. Chem. 16, 422).
#pragma once

#include "ZQUtils/utils/constants.hpp"

#include <zqmin/records/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zq {

inline constexpr double fullSolidAngle = 4 * pi;

/// A sphere as seen from the centre of the one that it may cover.
struct Occluder {
    Vec3 direction;
    double distance = 0, radius = 0;

    Occluder(Vec3 offset, double length, double sphereRadius)
        : direction(length > 0 ? offset / length : Vec3{}), distance(length), radius(sphereRadius)
    {
    }
};

/// Holds the scratch space, so that one kept for many spheres allocates nothing.
class ExposedArea {
public:
    static constexpr double doubleTolerance = 1e-9, floatTolerance = 1e-5;

    explicit ExposedArea(double relativeTolerance = doubleTolerance) : tolerance(relativeTolerance) {}

    /// In steradians. Occluders without a positive radius are passed over. Where three circles meet in one
    /// point, `radius` grows by a few times the tolerance until they do not.
    double solidAngle(std::span<const Occluder> occluders, double& radius);

private:
    static constexpr int none = -1;

    /// The directions within an angle of the axis.
    struct Cap {
        Vec3 axis;
        double cos, sin;
        bool nested = false; ///< inside another cap
        int lastArcEnd = none;
    };

    /// A corner of the boundary, which runs anticlockwise about each cap.
    struct Corner {
        Vec3 point;
        int from, to;    ///< the caps whose arcs end and begin here
        int otherArcEnd; ///< the previous corner with the same `from`
        int next = none; ///< along the boundary
    };

    enum class Place { Exposed, Covered, OnCircle };

    /// Nothing for a degenerate arrangement.
    std::optional<double> measure(std::span<const Occluder> occluders, double radius);

    // These two answer false when the whole sphere is covered.
    bool cutCaps(std::span<const Occluder> occluders, double radius);
    bool relateCaps();

    std::span<std::uint64_t> crossingsOf(int cap) { return {crossings.data() + cap * rowWords, rowWords}; }
    void dropNestedCrossings();

    // These two answer false for a degenerate arrangement.
    bool findCorners();
    bool addCornersOf(int a, int b);
    Place placeOf(Vec3 point, int a, int b);

    std::optional<double> followArc(Corner& start);
    double turnAt(const Corner& corner) const;
    int countLoops();

    double tolerance;
    std::vector<Cap> caps;
    std::vector<std::uint64_t> crossings; ///< a row of bits for each cap: those whose circles cross its own
    std::size_t rowWords = 0;
    std::vector<Corner> corners;
};

} // namespace zq
