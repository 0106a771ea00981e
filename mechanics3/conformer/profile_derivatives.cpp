/*
 * Turns energies at five evenly spaced points into derivatives, force-field terms and an estimate
 * of the digits left in each. get1Dderivs handles one axis; get2Dderivs then differences three of
 * its results, taken at neighbouring places on a second axis, to get the mixed terms. The digit
 * estimates run alongside and do not alter the derivatives. The functions work on their arguments
 * alone and keep no state.
 */
#include "mechanics3/conformer/profile_derivatives.hpp"

#include "ZQUtils/utils/constants.hpp"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

constexpr double energyDigits = 12, doubleDigits = 16;

double relativeDifference(double a, double b)
{
    return a == b ? 0 : (a - b) / ((std::abs(a) + std::abs(b)) / 2);
}

/// The leading digits that cancel in a difference of this relative size.
double cancelled(double ratio)
{
    // Equal operands give a ratio of 0, whose infinite logarithm is capped at 16; a ratio of 0.02,
    // as between 101 and 99, costs about 1.7 digits.
    return std::fmin(-std::log10(std::abs(ratio)), doubleDigits);
}

double loss(double ratio)
{
    // NaN is tested first because fmin would drop it and report a loss of all 16 digits.
    return std::isnan(ratio) ? 1 : std::max(1.0, cancelled(ratio));
}

double lossIfPositive(double ratio)
{
    return ratio > 0 ? loss(ratio) : 1;
}

double meanRelativeDifference(double above, double centre, double below)
{
    return (relativeDifference(above, centre) + relativeDifference(centre, below)) / 2;
}

ByOrder estimateDigits(const Stencil& energies, double centre, double h)
{
    const auto [m2, m1, e0, p1, p2] = energies;
    const double innerSlope = (p1 - e0) / h, outerSlope = (p2 - p1) / h;
    const double meanSlope = (innerSlope + (m1 - m2) / h) / 2;
    const double shift = -meanSlope * h / (innerSlope - meanSlope);
    const double above = (p2 - 2 * p1 + e0) / square(h), middle = (p1 - 2 * e0 + m1) / square(h),
                 below = (e0 - 2 * m1 + m2) / square(h);
    const double valueLoss = loss(shift / (h + centre));

    // From the second order on, each starts with what the one below it kept, so losses add up.
    // There is no floor: five equal energies give first = 12 - 16 = -4.
    ByOrder digits;
    digits.value = energyDigits - valueLoss;
    digits.first = energyDigits - loss(meanRelativeDifference(p1, e0, m1));
    digits.second = digits.first - valueLoss - loss(relativeDifference(outerSlope, innerSlope));
    digits.third = digits.second - lossIfPositive(meanRelativeDifference(above, middle, below));
    digits.fourth = digits.third - lossIfPositive((above - 2 * middle + below) / ((above - below) / 2));
    return digits;
}

} // namespace

AxisDerivatives get1Dderivs(const Stencil& energies, double centre, double h, double q)
{
    const auto [m2, m1, e0, p1, p2] = energies;
    const ByOrder raw{.value = centre,
                      .first = (p1 - m1) / (2 * h),
                      .second = (p1 - 2 * e0 + m1) / square(h),
                      .third = (p2 - 2 * p1 + 2 * m1 - m2) / (2 * h * square(h)),
                      .fourth = (p2 - 4 * p1 + 6 * e0 - 4 * m1 + m2) / square(square(h))};
    // Differentiating the expansion gives 2 q K, 6 q K B and 24 q K a B^2 for orders two to four.
    // With h = q = 1, the energies -4, 0, 0, 2, 12 give 2, 6 and 0, hence K = 1, B = 1 and a = 0.
    const double k = raw.second / (2 * q), b = raw.third / (6 * q * k);
    const double a = square(b) < 1e-16 ? 0 : raw.fourth / (24 * q * k * square(b));
    return {raw, {centre, raw.first / q, k, b, a}, estimateDigits(energies, centre, h)};
}

MixedDerivatives get2Dderivs(const AxisDerivatives& below, const AxisDerivatives& centre,
                             const AxisDerivatives& above, double h, double q)
{
    const auto meanDigits = [&](double ByOrder::*order) {
        return (below.digits.*order + centre.digits.*order + above.digits.*order) / 3;
    };
    const double yx = (above.raw.first - below.raw.first) / (2 * h);
    const double xxy = (above.raw.second - below.raw.second) / (2 * h);
    const double yxDigits =
        meanDigits(&ByOrder::first) - loss(relativeDifference(above.raw.first, below.raw.first));
    const double xxyDigits =
        meanDigits(&ByOrder::second) - cancelled(relativeDifference(above.raw.second, below.raw.second));
    return {.yx = {yx, yx / q, yxDigits}, .xxy = {xxy, xxy / (2 * q), std::max(0.0, xxyDigits)}};
}

} // namespace zq
