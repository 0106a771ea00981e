// The operations of each point group in the standard orientation, tried on a set of atoms.
#pragma once

#include "property/auxil/atom_matcher.hpp"

#include <zqmin/records/symmetry.hpp>

#include <vector>

namespace zq {

/// The identity first, and at most maxSymmetryOperations in all. An operation that the atoms lack is listed
/// too, with noImage among its images. For Td the atoms may be given a half-turn first.
std::vector<SymmetryOperation> generateOperations(PointGroup group, AtomMatcher& atoms);

} // namespace zq
