// The pair-list path. Pairs are sorted by distance into touching, near, mid-range and far, so that the outer
// ones can be treated more cheaply and the Hessian keeps blocks only for the inner ones. An evaluation notes
// the pairs that have crossed a bound, and they change class after it.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// Fills the touch, near and mid lists for this geometry.
void sortPairLists(_MMFFprops& ff, std::span<const Vec3> xyz);

/// Evaluates the classes that `mode` asks for into their energy slots, gradient slices and `pairVirial`.
/// The slice of the 1-4 class is shared with the torsions, and only added to.
void calcEGnbPairs(std::span<const Vec3> xyz, CalcMode mode, _MMFFprops& ff);

/// For a path that sums the pair energy otherwise: the Hessian blocks that the lists give at this geometry
/// (when `mode` asks for a Hessian), and the pairs that have crossed a bound (when it reclassifies). No
/// energy slot or gradient slice changes.
void calcHnbPairs(std::span<const Vec3> xyz, CalcMode mode, _MMFFprops& ff);

/// Applies and empties the change lists. The last Hessian stays valid in its own map until the next one.
void moveNBpairs(_MMFFprops& ff);

} // namespace zq
