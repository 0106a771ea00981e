/*
 * Brings a sketch-minimized drawing back to the host's plane and computes the energy there. The
 * work is done on a copy of the coordinates in the host's frame, where that plane is one of
 * constant z. A common tilt is taken out before the heights are evened, because flattening a
 * tilted drawing would shorten it along the slope. A drawing still in its plane, or a molecule
 * without a current record, is left as it is, and no energy is computed.
 */
#include "mechanics3/optimize/drawing_plane.hpp"

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/saved_value.hpp"
#include "mechanics3/optimize/ff_setup.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace zq {
namespace {

/// The plane z = a + b x + c y closest to the points, by least squares; none when they lie on a line.
std::optional<Vec3> fittedPlane(std::span<const Vec3> points)
{
    Mat3 normal{};
    Vec3 right{};
    for (const Vec3 p : points) {
        const Vec3 row{1, p.x, p.y};
        normal += outer(row, row);
        right = right + p.z * row;
    }
    const double det = determinant(normal);
    // The determinant grows with the cube of the number of points, so the limit does too: 1e-9 for
    // ten points. Written as a negation, the test also rejects NaN.
    if (!(std::abs(det) > 1e-12 * std::pow(static_cast<double>(points.size()), 3)))
        return std::nullopt;
    Vec3 solution;
    for (int column = 0; column < 3; ++column) {
        Mat3 replaced = normal;
        for (int row = 0; row < 3; ++row)
            replaced[row][column] = right[row];
        // Cramer's rule: each unknown is the determinant with its column replaced by the right
        // side, over the original determinant.
        solution[column] = determinant(replaced) / det;
    }
    return solution;
}

/// The turn that lays the plane z = a + b x + c y flat.
Mat3 levelling(Vec3 plane)
{
    const Vec3 up = normalized({-plane.y, -plane.z, 1});
    const Vec3 axis = cross(up, {0, 0, 1});
    const double sine = norm(axis);
    // `up` has a positive z, so the angle is below 90 degrees and the arcsine is unambiguous. For
    // z = x the sine is 0.707 and the turn 45 degrees. A level plane has no axis to divide by.
    return sine > 0 ? rotationAbout(axis / sine, std::asin(sine)) : Mat3::identity();
}

struct Drawing {
    MmMolecule& m;
    const DrawingPlane& plane;
    std::vector<Vec3> xyz; ///< as the host sees them

    bool isFree(int atom) const { return m.movable.empty() || m.movable[atom] == freeAtom; }

    std::vector<Vec3> inPlane() const
    {
        std::vector<Vec3> points;
        for (const int atom : plane.atoms)
            points.push_back(xyz[atom]);
        return points;
    }

    bool leftThePlane() const
    {
        constexpr double rounding = 1e-9;
        const auto [low, high] = std::ranges::minmax(inPlane(), {}, &Vec3::z);
        return !(high.z - low.z < rounding);
    }

    /// Only a drawing that moved as a whole may be turned back as a whole.
    void level()
    {
        const bool anyFrozen = !std::ranges::all_of(m.movable, [](int mark) { return mark == freeAtom; });
        const std::optional<Vec3> fit = fittedPlane(inPlane());
        if (anyFrozen || !fit)
            return;
        const Vec3 middle = centroid(inPlane());
        const Vec3 pivot{middle.x, middle.y, fit->x + fit->y * middle.x + fit->z * middle.y};
        const Mat3 turn = levelling(*fit);
        for (Vec3& r : xyz)
            r = rotatedAround(r, pivot, turn) + Vec3{0, 0, plane.height - pivot.z};
    }

    void flatten()
    {
        for (const int atom : plane.atoms)
            if (isFree(atom))
                xyz[atom].z = plane.height;
    }
};

Status singlePoint(MmMolecule& m)
{
    // The single point must not count as a step. The record has to be current here, since a
    // rebuild would replace the object whose flags are saved.
    const SavedValue flags(m.runFlags), recordFlags(m.ff->runFlags);
    const SavedValue step(m.step);
    m.runFlags.clear(RunFlag::Optimize);
    m.ff->runFlags = m.runFlags;
    return runForceField(m, {});
}

} // namespace

Status settleIntoDrawingPlane(MmMolecule& m, const DrawingPlane& drawn)
{
    const HostTransform& host = m.hostTransform;
    Drawing drawing{m, drawn, {}};
    for (const Vec3 r : m.xyz)
        drawing.xyz.push_back(host(r));
    if (drawn.atoms.size() < 2 || !drawing.leftThePlane() || !m.ff || m.ffStale)
        return Status::Ok;
    drawing.level();
    drawing.flatten();
    for (std::size_t atom = 0; atom < m.xyz.size(); ++atom)
        m.xyz[atom] = (drawing.xyz[atom] - host.translation) * host.rotation; // the transpose turns back
    return singlePoint(m);
}

} // namespace zq
