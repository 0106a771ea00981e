// The two ways of evaluating the non-bonded terms on the grid of charge groups: over an oct-tree when every
// pair counts, and over a fixed stencil of cells when the electrostatics are cut off.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

inline bool usesCutoffGrid(const _MMFFprops& ff)
{
    constexpr double longestCutoff = 2e16;
    return ff.runFlags2.multipoleOrder() != 0 && ff.ranges.farElect < longestCutoff;
}

/// Energy and gradient only. With CalcFlag::Reclassify the groups first move to their present cells.
void calcEGnbGrid(std::span<const Vec3> xyz, CalcMode mode, _MMFFprops& ff);

/// Evaluates the classes below the mode's pair level, and saves or extrapolates classes as it asks.
/// A failure is also left in `ff.eval.failure`.
Status calcEGnbGridCut(std::span<const Vec3> xyz, CalcMode mode, _MMFFprops& ff);

/// Moves the groups that have left their cells, and answers how many. In a periodic box a group that is a
/// whole molecule is carried back inside, which changes `xyz`.
int resortCutGrid2(_MMFFprops& ff, std::span<Vec3> xyz);

/// Remakes the near and touch classes from the present cells, and answers the number of their atom pairs.
/// `changed` may be null. With or without `doHessian`, the Hessian map follows at its next use.
int resortGrid2TouchNear(_MMFFprops& ff, std::span<const Vec3> xyz, bool doHessian, int* changed);

} // namespace zq
