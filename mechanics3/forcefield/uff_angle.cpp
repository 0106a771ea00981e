/*
 * Converts an angle's minimum to cosine-series coefficients and a force constant, reads the
 * reference angle back from those coefficients, and reserves room for more such angles.
 */
#include "mechanics3/forcefield/uff_angle.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace zq {

std::array<double, 4> uffSeriesAt(double theta0)
{
    // For 120 degrees the cosine is -0.5 and c2 is 1/3, which gives {0.5, 0.667, 0.333, 0}.
    const double cosine = std::cos(theta0), c2 = 1 / (4 * square(std::sin(theta0)));
    return {(2 * square(cosine) + 1) * c2, -4 * cosine * c2, c2, 0};
}

std::array<double, 4> uffSquareSeriesAt(double theta0)
{
    const double offSquare = theta0 - pi / 2;
    const double tilt = 8 * (13.0 / 6 * offSquare * square(offSquare) - offSquare);
    // Within about 0.07 degrees of a right angle c1 is exactly 0, which uffReferenceDegrees tests
    // to answer -180 rather than -177.
    return {0, square(tilt) < 1e-4 ? 0 : -2 * tilt, 0, 1};
}

void setUffMinimum(UffAngle& angle, double theta0, double k)
{
    if (theta0 < -0.5) {
        angle.c = uffSquareSeriesAt(-theta0);
        angle.k = uffSquareScale * k;
    } else {
        // Within about 0.6 degrees of straight, uffSeriesAt would divide by nearly zero.
        angle.c = std::abs(std::sin(theta0)) < 0.01 ? uffLinearSeries : uffSeriesAt(theta0);
        angle.k = k;
    }
}

double uffReferenceDegrees(const UffAngle& angle)
{
    const auto [c0, c1, c2, c3] = angle.c;
    // Inverts c1 = -4 cos(theta0) c2; the clamp keeps rounding from pushing acos out of its
    // domain.
    if (c2 != 0)
        return toDegrees(std::acos(std::clamp(-c1 / (4 * c2), -1.0, 1.0)));
    return c3 == 0 ? 180 : c1 == 0 ? -180 : -177;
}

int getUFFangSpace(int extra, _MMFFprops& ff)
{
    try {
        ff.terms.uffAngles.reserve(ff.terms.uffAngles.capacity() + std::max(extra, 0));
        return code(Status::Ok);
    } catch (const std::bad_alloc&) {
        ZQ_printf("Unable to allocate space to store in angle tables\n");
        return code(Status::OutOfMemory);
    }
}

} // namespace zq
