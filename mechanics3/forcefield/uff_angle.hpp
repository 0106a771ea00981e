// The coefficients of an angle term written as a cosine series (Rappe et al., J. Am. Chem. Soc. 114, 10024).
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

namespace zq {

/// Sets `k` and `c` for a minimum at `theta0` (radians). Below -0.5 it asks for the two minima of a square
/// or octahedral centre, near `-theta0` and at 180 degrees.
void setUffMinimum(UffAngle& angle, double theta0, double k);

/// Where the minimum lies, in degrees; -180 stands for minima at 90 and 180, -177 for minima near them.
double uffReferenceDegrees(const UffAngle& angle);

/// Makes room for `extra` more cosine-series angles. Answers 0, or 12 after a message.
ZQ_API int getUFFangSpace(int extra, _MMFFprops& ff);

} // namespace zq
