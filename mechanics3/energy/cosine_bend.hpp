// Coefficients for an angle term in the cosine series, with a table of the curve they give.
#pragma once

#include <zqmin/export.h>
#include <zqmin/internals.h>

namespace zq {

/// Writes K and C0 to C3 for a minimum at `theta0` degrees. From 200 to 400 asks for two minima, at
/// `theta0` - 200 and its supplement; a negative angle, in radians, for minima near `-theta0` and at 180. For
/// an angle that it cannot serve it says so and writes K alone. `debugLevel` 1 prints the values at `theta0`,
/// 2 also the extremes of the curve, 3 all of it.
using ::setUFFangPars;

} // namespace zq
