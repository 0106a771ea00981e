// Going between the coordinates of all atoms and the variables that a minimizer moves.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// Builds `ff.variables` for the geometry `xyz`, which it leaves alone. Answers the degrees of freedom.
ZQ_API int calcCoord(_MMFFprops& ff, std::span<const Vec3> xyz);

/// Places the variable atoms, their symmetry images and the ligand points in `xyz`. Frozen atoms stay.
ZQ_API void intcrd2catm(std::span<const Vec3> variables, std::span<Vec3> xyz, const _MMFFprops& ff);

/// Picks the variables out of the coordinates of all atoms.
ZQ_API void catm2intcrd(const _MMFFprops& ff, std::span<const Vec3> xyz, std::span<Vec3> variables);

} // namespace zq
