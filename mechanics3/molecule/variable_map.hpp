// Going between the coordinates of all atoms and the variables that a minimizer moves.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <span>

namespace zq {

/// Builds `ff.variables` for the geometry `xyz`, which it leaves alone. Answers the degrees of freedom.
ZQ_API int calcCoord(_MMFFprops& ff, std::span<const Vec3> xyz);

/// Places the variable atoms, their symmetry images and the ligand points in `xyz`. Frozen atoms stay.
ZQ_API void intcrd2catm(std::span<const Vec3> variables, std::span<Vec3> xyz, const _MMFFprops& ff);

/// Picks the variables out of the coordinates of all atoms.
ZQ_API void catm2intcrd(const _MMFFprops& ff, std::span<const Vec3> xyz, std::span<Vec3> variables);

/// 1 when the numbers differ by less than 1e-5, whatever `tolerance` says.
ZQ_API int fMatch3(double a, double b, double tolerance);

/// Whether the atoms are all frozen or all in one rigid group, so that a term among them cannot change.
inline bool moveAsOne(std::span<const int> movable, std::span<const int> atoms)
{
    const int mark = movable[atoms.front()];
    return mark != freeAtom && mark >= 0 &&
           std::all_of(atoms.begin(), atoms.end(), [&](int atom) { return movable[atom] == mark; });
}

inline bool moveAsOne(std::span<const int> movable, int a, int b)
{
    return moveAsOne(movable, std::array{a, b});
}

} // namespace zq
