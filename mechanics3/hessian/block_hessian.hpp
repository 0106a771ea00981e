// Laying out the block Hessian, and adding to it. Every pair that a term couples gets its block when the
// map is built, so that an evaluation never searches.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <algorithm>
#include <cstddef>

namespace zq {

/// Chooses the pairs that get a block, from the terms and the present pair classes, and builds the map.
/// Whoever changes a class list or a term only sets `mapIsStale`, and leaves the rest to refreshHessMap.
Status getMatoms(_MMFFprops& ff);
/// Lays out the block Hessian where the record has none yet (a job that ended before any minimization,
/// such as one of a single atom), so that an evaluation asked for second derivatives gives them.
Status ensureHessianMap(_MMFFprops& ff);

/// Lays the Hessian out again if that is due. To be called before it is evaluated.
void refreshHessMap(_MMFFprops& ff);

/// Rebuilds the map from `hessPairs` and tells every term and restraint where its blocks lie.
/// The values are zero until the next evaluation of the Hessian.
Status formHessMap(_MMFFprops& ff);

/// Empties the near and touching group pairs of the cut-off grid.
Status initOffDiagGridVars(_MMFFprops& ff);

/// Releases the map and the values.
void freePatMstuff(_MMFFprops& ff);

/// How many blocks the preconditioner takes.
int preconditionerBlockCount(const BlockHessian& hessian);

/// A bound on the numbers in the preconditioner's scalar form, with a tenth to spare.
int estimateNZmax(const _MMFFprops& ff);

/// The first of the ascending numbers [begin, end) that is not below `value`, as std::lower_bound finds it.
/// The range halves whatever the numbers are, so that the search takes the same branches for every pair:
/// the partners of an atom are too few for a mispredicted step to pay for the one it saves.
inline const int* firstNotBelow(const int* begin, const int* end, int value)
{
    std::ptrdiff_t count = end - begin;
    if (count <= 0)
        return begin;
    const int* base = begin;
    while (count > 1) {
        const std::ptrdiff_t half = count / 2;
        base = base[half] < value ? base + half : base;
        count -= half;
    }
    return base + (*base < value);
}

/// The block of two atoms, given in either order; the scratch block when they have none.
inline int findBlock(const HessMap& map, int a, int b)
{
    const auto [low, high] = std::minmax(a, b);
    const int* const first = map.hessNbrs.data();
    const int* const rowEnd = first + map.hessRowStart[low + 1];
    const int* const found = firstNotBelow(first + map.hessRowStart[low], rowEnd, high);
    return found != rowEnd && *found == high ? static_cast<int>(found - first) : map.scratchBlock();
}

/// Adds the second derivatives with rows for atom `a` and columns for atom `b` to their `block`.
inline void addCoupling(BlockHessian& hessian, int block, int a, int b, const Mat3& ab)
{
    hessian.offDiagonal[block] += a < b ? ab : transposed(ab);
}

} // namespace zq
