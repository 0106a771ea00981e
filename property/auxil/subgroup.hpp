// Making a group of what is left when some operations of a point group have been struck out.
#pragma once

#include <zqmin/records/symmetry.hpp>

#include <vector>

namespace zq {

/// Keeps, in their order, the largest set of the operations that is closed under multiplication.
/// The first must be the identity, and there may be no more than maxSymmetryOperations.
void keepLargestSubgroup(std::vector<SymmetryOperation>& operations);

/// The point group that a set of operations forms, read from the orders of its rotations and whether it
/// holds mirrors, a centre and an S2n axis. The set must be a group; a linear group cannot be told apart
/// from its finite subgroups this way.
PointGroup groupOfOperations(const std::vector<SymmetryOperation>& operations);

} // namespace zq
