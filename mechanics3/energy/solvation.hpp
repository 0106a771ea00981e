// Implicit solvation. Both models answer their energy in kcal/mol, 0 without parameters, and add to
// `gradient` and to the record's Hessian as `level` asks. The gradient is the energy's wherever the energy is
// smooth, and so is the Hessian within the blocks that the record's map holds: the exact areas' curvature and
// the Born radii's come from the exposed solid angle's second derivatives, the tensions' environment terms
// from differences of their slopes.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <functional>
#include <span>

namespace zq {

/// Fixed surface tensions on the solvent-accessible areas, taken as products of pair overlaps.
double EGsolvFG(std::span<const Vec3> xyz, std::span<const SolvationParams> params, Derivatives level,
                std::span<Vec3> gradient, _MMFFprops& ff);

/// SM5.0R (Hawkins, Cramer and Truhlar, J. Phys. Chem. B 101, 7147): tensions that depend on the atoms near
/// by, on the exact exposed areas, and a generalized Born energy for the charged atoms. The `cheap` form has
/// the pairwise areas and no Born energy.
double EGsolvCT(std::span<const Vec3> xyz, std::span<const SolvationParams> params, bool cheap,
                Derivatives level, std::span<Vec3> gradient, _MMFFprops& ff);

/// Hands `visit` each charged atom of the record's last SM5.0R evaluation (not the cheap form) with its
/// effective Born radius, A.
void visitBornRadii(_MMFFprops& ff, const std::function<void(int atom, double radius)>& visit);

} // namespace zq
