// Matching a molecule against a structure template: points with given atoms, joined into segments.
#pragma once

#include "mechanics3/pharmacophore/template.hpp"

#include <span>

namespace zq {

struct StructureMatches {
    int count = 0;
    CfdAlignment best; ///< with a score of 0 when there is none
};

/// Whether every segment names points of the template, and every map an atom for each point.
bool isWellFormed(const CfdHolder& structure, int atomCount);

/// Tries each map of a well-formed template. A `radiusFactor` other than 0 widens the radii.
StructureMatches matchStructure(const CfdHolder& structure, std::span<const Vec3> xyz, bool withMirror,
                                double radiusFactor, int verbosity);

} // namespace zq
