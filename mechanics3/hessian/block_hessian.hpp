// Laying out the block Hessian, and adding to it. Every pair that a term couples gets its block when the
// map is built, so that an evaluation never searches.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

namespace zq {

/// Chooses the pairs that get a block, sizes the storage and builds the map.
ZQ_API Status getMatoms(_MMFFprops& ff);

/// Rebuilds the map from `hessPairs` and tells every term and restraint where its blocks lie.
/// The values mean nothing until the next evaluation of the Hessian.
ZQ_API Status formHessMap(_MMFFprops& ff);

/// The block of two different atoms, given in either order; the scratch block when they have none.
int findBlock(const HessMap& map, int a, int b);

/// Adds the second derivatives with rows for atom `a` and columns for atom `b` to their `block`.
inline void addCoupling(BlockHessian& hessian, int block, int a, int b, const Mat3& ab)
{
    hessian.offDiagonal[block] += a < b ? ab : transposed(ab);
}

} // namespace zq
