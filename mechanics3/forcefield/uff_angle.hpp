// The coefficients of an angle term written as a cosine series (Rappe et al., J. Am. Chem. Soc. 114, 10024).
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <array>

namespace zq {

inline constexpr std::array<double, 4> uffLinearSeries{1, 0, -1, 0};

/// For one minimum, at `theta0` (radians), which must not be straight.
std::array<double, 4> uffSeriesAt(double theta0);

/// For minima near `theta0`, which is about a right angle, and at 180 degrees.
std::array<double, 4> uffSquareSeriesAt(double theta0);
inline constexpr double uffSquareScale = 0.125; ///< of the force constant that goes with it

/// Sets `k` and `c` for a minimum at `theta0` (radians). Below -0.5 it asks for the two minima of a square
/// or octahedral centre, near `-theta0` and at 180 degrees.
void setUffMinimum(UffAngle& angle, double theta0, double k);

/// Where the minimum lies, in degrees; -180 stands for minima at 90 and 180, -177 for minima near them.
double uffReferenceDegrees(const UffAngle& angle);

/// Makes room for `extra` more cosine-series angles. Answers 0, or 12 after a message.
int getUFFangSpace(int extra, _MMFFprops& ff);

} // namespace zq
