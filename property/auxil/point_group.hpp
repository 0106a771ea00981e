// Naming the point group of a geometry from its second-moment tensor and trial axes, and turning it into
// the standard orientation: centroid at the origin, main axis on z, second axis on x.
#pragma once

#include "property/auxil/atom_matcher.hpp"

#include <zqmin/records/symmetry.hpp>

#include <span>

namespace zq {

struct OrientedMolecule {
    PointGroup group;
    AtomMatcher atoms; ///< its tolerance is up to 16 times the one asked for, if the main axis needed that
};

/// A molecule without symmetry is centred but not turned. The result refers to `elements`.
OrientedMolecule findPointGroup(std::span<const int> elements, std::span<const Vec3> xyz, double tolerance);

/// Moves the unweighted centroid to the origin and answers where it was.
Vec3 moveToCentroid(std::span<Vec3> xyz);

} // namespace zq
