// Finding the symmetry of a geometry: its point group, the operations, and the image of every atom.
// Two atoms can be images of each other only if their `elements` entries are equal.
#pragma once

#include <zqmin/records/symmetry.hpp>

#include <optional>
#include <span>
#include <vector>

namespace zq {

struct DetectedSymmetry {
    Symmetry symmetry;                ///< the group and its operations; see also findUniqueAtoms
    std::vector<Vec3> xyz;            ///< the centred atoms, in the frame in which the operations act
    Mat3 rotation = Mat3::identity(); ///< from the caller's frame to that of `xyz`

    std::optional<GroupCode> abandoned; ///< the group that was found but gave way to its S2n subgroup
    int removedOperations = 0;          ///< those of the group that the geometry turned out to lack
    GroupCode approximateGroup =
        GroupCode::Unknown; ///< before they went; the group is named for what is left
};

/// Finds the symmetry within `tolerance` (Angstrom) and reports any trouble. The result is in the standard
/// orientation, or in the caller's where that serves as well.
DetectedSymmetry detectSymmetry(std::span<const int> elements, std::span<const Vec3> xyz, double tolerance);

/// The same without messages, and always in the standard orientation.
DetectedSymmetry detectSymmetryQuietly(std::span<const int> elements, std::span<const Vec3> xyz,
                                       double tolerance);

/// The group of a geometry as it stands, for what depends on its shape alone, such as the symmetry number
/// of the rotational entropy. Unlike the detection above it keeps the icosahedral groups.
PointGroup groupOfGeometry(std::span<const int> elements, std::span<const Vec3> xyz, double tolerance);

/// Cs when the atoms lie in the plane x = 0 or z = 0, else C1. Every atom is left as its own image.
Symmetry flatSymmetry(std::span<const Vec3> xyz, double tolerance);

/// Makes the operations follow atoms whose positions r have become `rotation * r`.
void turnOperations(Symmetry& symmetry, const Mat3& rotation);

} // namespace zq
