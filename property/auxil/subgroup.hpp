// Making a group of what is left when some operations of a point group have been struck out.
#pragma once

#include <zqmin/records/symmetry.hpp>

#include <vector>

namespace zq {

/// Keeps, in their order, the largest set of the operations that is closed under multiplication.
/// The first must be the identity, and there may be no more than maxSymmetryOperations.
void keepLargestSubgroup(std::vector<SymmetryOperation>& operations);

} // namespace zq
