// The exact part of a sphere that other spheres leave uncovered. Each of those cuts a cap from it; what is
// left is bounded by circular arcs, and the Gauss-Bonnet theorem gives its area from their curvature and
// corners (Liotard, Hawkins, Lynch, Cramer and Truhlar, J. Comput. Chem. 16, 422).
#pragma once

#include "ZQUtils/utils/constants.hpp"

#include <zqmin/records/vec3.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zq {

inline constexpr double fullSolidAngle = 4 * pi;

/// A sphere as seen from the centre of the one that it may cover.
struct Occluder {
    Vec3 direction;
    double distance = 0, radius = 0;
    int atom = -1; ///< for a caller that needs to know whose sphere it is

    Occluder(Vec3 offset, double length, double sphereRadius, int owner = -1)
        : direction(length > 0 ? offset / length : Vec3{}), distance(length), radius(sphereRadius),
          atom(owner)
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

/// How the exposed solid angle changes as the occluders move and the sphere grows. A cap that grows or tilts
/// covers what lay just beyond the exposed arcs of its circle, so the derivatives are sums over those arcs.
class ExposedAreaSlopes {
public:
    /// Fills `byOffset`, one for each occluder, with the derivative by the vector from the sphere's centre to
    /// the occluder's, and answers the derivative by `radius`. Both in steradians per A. With `only`, one
    /// flag for each occluder, fills the slopes of those flagged alone, leaves the rest zero and answers only
    /// their part of the derivative by `radius`.
    double compute(std::span<const Occluder> occluders, double radius, std::span<Vec3> byOffset,
                   std::span<const char> only = {});

    /// As `compute`, and adds to `curvature`, n x n blocks for n occluders, the second derivatives: block
    /// (k, m) holds the derivative of the slope by occluder k's offset by occluder m's offset, row by row.
    /// Only blocks of an occluder with itself and with those whose circles end its exposed arcs are touched.
    /// `slopesByRadius` receives the derivatives of the slopes by `radius`, and `byRadiusTwice` the second
    /// derivative by it.
    double computeWithCurvature(std::span<const Occluder> occluders, double radius, std::span<Vec3> byOffset,
                                std::span<Mat3> curvature, std::span<Vec3> slopesByRadius,
                                double& byRadiusTwice);

private:
    struct Circle {
        int occluder;
        Vec3 axis, across,
            along; ///< `across` and `along` span the circle's plane, anticlockwise about `axis`
        double cos, sin;
        double cosBySeparation, cosByRadius;
    };

    struct End {
        double azimuth;
        Vec3 point;
    };

    /// An exposed arc, between two of `ends`.
    struct Arc {
        std::size_t from, to;
        double angle;
    };

    /// False when the whole sphere is covered.
    bool cutCircles(std::span<const Occluder> occluders, double radius);
    void findEnds(const Circle& circle);
    bool covered(Vec3 point, const Circle& except) const;
    void addArc(const Circle& circle, double angle, Vec3 start, Vec3 end, double separation, Vec3& slope,
                double& byRadius) const;
    template <bool curved>
    double slopesOf(std::span<const Occluder> occluders, double radius, std::span<Vec3> byOffset,
                    std::span<const char> only, std::span<Mat3> curvature);
    void addCurvature(const Circle& circle, std::span<const Occluder> occluders, double radius, bool whole,
                      std::span<Mat3> curvature);
    /// Answers how far the end moves, and its angle along the circle, as the sphere grows.
    std::pair<Vec3, double> addEndCurvature(const Circle& circle, const End& end, double sign,
                                            std::span<const Occluder> occluders,
                                            std::span<Mat3> curvature) const;

    std::vector<Circle> circles;
    std::vector<End> ends;
    std::vector<Arc> arcs;
    std::span<Vec3> slopesByRadius;
    double byRadiusTwice = 0;
};

/// A sphere that just touches another, from outside or from inside, cuts from it a cap whose area grows
/// linearly with how far it reaches past touching, so exposed areas have a corner there. Within `band` (A) of
/// touching, `seeTangency` moves the occluder to where that reach r is (r + band)^2 / 4 band, which meets
/// both sides with their slopes. What it answers carries the slopes back to the true position.
struct SeenOccluder {
    double stretch = 1;  ///< d(seen distance) / d(distance)
    double scale = 1;    ///< seen distance / distance
    double byRadius = 0; ///< d(seen distance) / d(radius of the covered sphere)
    double bend = 0;     ///< d2(seen distance) / d(distance)2

    /// The curvature by the true offset of a function whose slope by the seen offset is `seenSlope`, beyond
    /// what its own curvature carries through `trueSlope`.
    Mat3 ownCurvature(Vec3 direction, double distance, Vec3 seenSlope) const
    {
        if (stretch == 1 && scale == 1 && bend == 0)
            return {};
        // The seen offset is scale(d) times the true one.
        const double along = dot(seenSlope, direction) * distance, byDistance = (stretch - scale) / distance;
        const double second = bend / distance - 2 * byDistance / distance;
        const Mat3 radial = outer(direction, direction);
        return (second * along) * radial + (byDistance * along / distance) * (Mat3::identity() - radial) +
               byDistance * (outer(direction, seenSlope) + outer(seenSlope, direction));
    }

    /// The Jacobian of the seen offset by the true one.
    Mat3 jacobian(Vec3 direction) const
    {
        const Mat3 radial = outer(direction, direction);
        return scale * (Mat3::identity() - radial) + stretch * radial;
    }

    /// The slope by the true offset, from that by the seen one.
    Vec3 trueSlope(Vec3 direction, Vec3 seenSlope) const
    {
        const double radial = dot(direction, seenSlope);
        return scale * (seenSlope - radial * direction) + stretch * radial * direction;
    }
};

/// `fromInside` false leaves a sphere that touches from inside as it is.
inline SeenOccluder seeTangency(Occluder& occluder, double radius, double band, bool fromInside = true)
{
    const double r = occluder.distance;
    // Outside: the reach is radius + R - r; inside: r + R - radius. The seen distance moves with it.
    const double outside = radius + occluder.radius - r, inside = r + occluder.radius - radius;
    const bool out = std::abs(outside) < band, in = fromInside && !out && std::abs(inside) < band;
    if ((!out && !in) || r <= 0)
        return {};
    const double reach = (out ? outside : inside) + band, blended = reach * reach / (4 * band);
    const double seen = out ? radius + occluder.radius - blended : radius - occluder.radius + blended;
    const double stretch = reach / (2 * band);
    occluder.distance = seen;
    return {stretch, seen / r, 1 - stretch, (out ? -1 : 1) / (2 * band)};
}

} // namespace zq
