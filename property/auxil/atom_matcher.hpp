// The test under all symmetry detection: does a matrix carry every atom onto a like atom, within a tolerance?
#pragma once

#include <zqmin/records/vec3.hpp>

#include <cmath>
#include <optional>
#include <span>
#include <vector>

namespace zq {

constexpr Vec3 xAxis{1, 0, 0}, yAxis{0, 1, 0}, zAxis{0, 0, 1};
constexpr Mat3 inversion = Mat3::diagonal(-1);

/// The reflection in the plane through the origin with this unit normal.
constexpr Mat3 mirrorNormalTo(Vec3 normal)
{
    return Mat3::identity() - outer(2 * normal, normal);
}

/// What `operation` becomes when every position r is replaced by `rotation * r`.
constexpr Mat3 conjugated(const Mat3& operation, const Mat3& rotation)
{
    return rotation * operation * transposed(rotation);
}

/// Absolute near zero (half the tolerance) and relative for large numbers.
inline bool match(double a, double b, double tolerance)
{
    return std::abs(a - b) <= (std::abs(a) + 1 + std::abs(b)) * tolerance * 0.5;
}

inline bool match(Vec3 a, Vec3 b, double tolerance)
{
    return match(a.x, b.x, tolerance) && match(a.y, b.y, tolerance) && match(a.z, b.z, tolerance);
}

inline bool match(const Mat3& a, const Mat3& b, double tolerance)
{
    return match(a[0], b[0], tolerance) && match(a[1], b[1], tolerance) && match(a[2], b[2], tolerance);
}

constexpr int noImage = -1;

/// Atoms about the origin, and the tolerance within which they count as coinciding.
struct AtomMatcher {
    std::span<const int> elements;
    std::vector<Vec3> xyz;
    double tolerance = 0;
    Mat3 rotation = Mat3::identity(); ///< all the turns so far

    int atomCount() const { return static_cast<int>(xyz.size()); }
    void turn(const Mat3& by);

    /// For each atom, the first like atom at the place to which it is carried, or noImage.
    std::vector<int> imagesUnder(const Mat3& operation) const;
    bool isSymmetricUnder(const Mat3& operation) const;

    bool hasAxis(Vec3 axis, int order) const;
    bool hasMirror(Vec3 normal) const { return isSymmetricUnder(mirrorNormalTo(normal)); }
    bool hasInversion() const { return isSymmetricUnder(inversion); }

    static constexpr int highestAxisOrder = 20;

    /// The highest order in the range for which `axis` is a rotation axis, or 1.
    int orderAbout(Vec3 axis, int lowest = 2, int highest = highestAxisOrder) const;

    /// The axis close to `axis` that best fits the atoms under a turn by 2π/`order`: each atom is carried to
    /// the nearest like atom, and the axis is the direction on which the centres of the orbits so found lie
    /// and across which the atoms move. Nothing when the nearest atoms do not close into orbits.
    std::optional<Vec3> refinedAxis(Vec3 axis, int order) const;

    /// The same for the normal of a mirror plane, along which the atoms move and across which their
    /// midpoints lie.
    std::optional<Vec3> refinedNormal(Vec3 normal) const;

private:
    int findAtom(int element, Vec3 place) const;
    int nearestAtom(int element, Vec3 place) const;

    /// The unit eigenvector of the largest eigenvalue of `fit`; where that is degenerate, `guess` is kept
    /// within the degenerate space.
    static Vec3 leadingDirection(const Mat3& fit, Vec3 guess);
};

} // namespace zq
