// Angles, dihedrals, centres and rotations of points. Angles are radians; degenerate points give 0.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <cmath>
#include <span>

namespace zq {

/// A vector shorter than this has no direction.
inline constexpr double degenerateLength = 1e-12;

/// The unit vector along `a`, or the zero vector if `a` has no direction.
inline Vec3 directionOf(Vec3 a)
{
    const double length = norm(a);
    return length < degenerateLength ? Vec3{} : a / length;
}

/// In [0, pi]. The arctangent keeps full precision near 0 and pi, where an arccosine loses half.
inline double angleBetween(Vec3 a, Vec3 b)
{
    constexpr double tiny = degenerateLength * degenerateLength;
    if (normSquared(a) < tiny || normSquared(b) < tiny)
        return 0;
    return std::atan2(norm(cross(a, b)), dot(a, b));
}

/// The angle at `vertex`.
inline double bondAngle(Vec3 a, Vec3 vertex, Vec3 b)
{
    return angleBetween(a - vertex, b - vertex);
}

/// In [-pi, pi]: positive when, looking from b to c, d lies clockwise from a. Planar trans is +pi.
inline double dihedralAngle(Vec3 a, Vec3 b, Vec3 c, Vec3 d)
{
    const Vec3 axis = directionOf(c - b);
    const Vec3 near = cross(directionOf(a - b), axis);
    const Vec3 far = cross(directionOf(d - c), axis);
    const double angle = angleBetween(near, far);
    return dot(axis, cross(near, far)) < 0 ? -angle : angle;
}

/// The mean of the points; the origin if there are none.
inline Vec3 centroid(std::span<const Vec3> points)
{
    Vec3 sum;
    for (Vec3 point : points)
        sum += point;
    return points.empty() ? sum : sum / static_cast<double>(points.size());
}

/// The mean of the points that `atoms` picks.
inline Vec3 centroid(std::span<const Vec3> points, std::span<const int> atoms)
{
    Vec3 sum;
    for (int atom : atoms)
        sum += points[atom];
    return atoms.empty() ? sum : sum / static_cast<double>(atoms.size());
}

/// Positive on the side that `normal` points to; the normal need not be a unit vector.
inline double distanceToPlane(Vec3 point, Vec3 onPlane, Vec3 normal)
{
    return dot(point - onPlane, directionOf(normal));
}

/// A unit vector at right angles to `a`, or the zero vector if `a` has no direction.
inline Vec3 perpendicularTo(Vec3 a)
{
    const Vec3 unit = directionOf(a);
    const Vec3 side = directionOf(cross({1, 0, 0}, unit));
    return side == Vec3{} ? directionOf(cross({0, 1, 0}, unit)) : side;
}

/// `R * v` turns v by +angle about the unit `axis` (right-hand rule); `v * R` turns it by -angle.
inline Mat3 rotationAbout(Vec3 axis, double angle)
{
    const double c = std::cos(angle);
    const Vec3 s = std::sin(angle) * axis;
    return outer((1 - c) * axis, axis) + Mat3{{{c, -s.z, s.y}, {s.z, c, -s.x}, {-s.y, s.x, c}}};
}

/// The point after a rotation that leaves `pivot` in place.
inline Vec3 rotatedAround(Vec3 point, Vec3 pivot, const Mat3& rotation)
{
    return pivot + rotation * (point - pivot);
}

} // namespace zq
