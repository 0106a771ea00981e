// Angles as a series in their cosine (Rappe et al., J. Am. Chem. Soc. 114, 10024).

#include "mechanics3/energy/cosine_bend.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/energy/bonded_terms.hpp"
#include "mechanics3/energy/term_sum.hpp"
#include "mechanics3/forcefield/uff_angle.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

using namespace zq;

namespace zq {
namespace {

using Series = std::array<double, 4>;

/// The height of the acute-angle wall of a series with two minima, in units of C3.
constexpr double termWallFactor = 25, tableWallFactor = 20;

Radial quarticWall(double height, double start, double c)
{
    // Clamping at zero switches the wall off below `start`, and the fourth power lets the energy,
    // slope and curvature all join at zero. With height 25 and start 0.3, a cosine of 0.8 gives 25
    // * 0.5^4 = 1.56.
    const double d = std::max(c - start, 0.0);
    return height * d * d * Radial{d * d, 4 * d, 12};
}

/// The series alone would let a closing angle fall into a false minimum at 0 degrees.
Radial acuteWall(const Series& series, double c, double wallFactor)
{
    // The last case needs c1 at or below zero. With c2 = 0.5, c1 = -0.4 puts the minimum at cosine
    // 0.2 and both walls stand; c1 = -1 puts it at 0.5, so just the steep wall from 0.9 remains.
    constexpr double acute = 0.3, closed = 0.9;
    const auto [c0, c1, c2, c3] = series;
    if (c3 > 0)
        return quarticWall(wallFactor * c3, acute, c);
    if (c1 > 0)
        return quarticWall(c2 > 0 ? 20 * c2 : 10 * c1, acute, c);
    // -c1 / 4 c2 is the cosine at the minimum, which a wall must leave alone.
    return quarticWall(-c1 < 4 * acute * c2 ? 25 * c2 : 0, acute, c) +
           quarticWall(-c1 < 4 * closed * c2 ? 500 * c2 : 0, closed, c);
}

Radial cosineSeries(const Series& series, double c, double wallFactor)
{
    const auto [c0, c1, c2, c3] = series;
    // The cubic term starts from a right angle inwards; its value, slope and curvature are zero at
    // c = 0, so the switch leaves no jump.
    const double cubic = c3 > 0 && c >= 0 ? 5 * c3 : 0;
    // The cosine of the doubled angle as a function of the cosine, with its two derivatives, for
    // the chain rule below.
    const Radial cos2{2 * c * c - 1, 4 * c, 4};
    return Radial{c0 + c1 * c, c1, 0} + cubic * c * Radial{c * c, 3 * c, 6} + c2 * cos2 +
           compose(parabola(-c3, cos2.e), cos2) + acuteWall(series, c, wallFactor);
}

Radial energyOf(const UffAngle& term, const AngleCosine& cosine)
{
    return kcalPerMdynAngstrom * term.k * cosineSeries(term.c, cosine.value, termWallFactor);
}

std::span<const int> atomsOfEnd(const UffAngle& term, int end, std::span<const LigandPoint> points)
{
    // A negative index means a plain atom. The end numbers 0 and 1 map to atoms 0 and 2, as atom 1
    // is the centre. The span points into the term or the ligand point, which must outlive it.
    const int point = term.ligandEnds[end];
    if (point < 0 || points[point].members.empty())
        return {&term.atoms[2 * end], 1};
    return points[point].members;
}

void addCentroidAngle(const UffAngle& term, std::span<const LigandPoint> points, std::span<const Vec3> xyz,
                      TermSum& sum)
{
    const std::span<const int> places[] = {
        atomsOfEnd(term, 0, points), atomsOfEnd(term, 1, points), {&term.atoms[1], 1}};
    const Vec3 centre = xyz[term.atoms[1]];
    const AngleCosine cosine{Arm(centroid(xyz, places[0]) - centre), Arm(centroid(xyz, places[1]) - centre)};
    const Radial f = energyOf(term, cosine);
    sum.energy += f.e;
    if (sum.wantsGradient()) {
        const auto [byU, byV] = cosine.first();
        sum.shareGradient(places[0], f.d1 * byU);
        sum.shareGradient(places[1], f.d1 * byV);
        // The centre balances the two ends, so the three shares sum to zero.
        sum.shareGradient(places[2], -f.d1 * (byU + byV));
    }
    if (sum.wantsHessian()) {
        const auto [uu, uv, vv] = chainRule(f, cosine);
        const Mat3 vu = transposed(uv);
        // The centre's row and column are minus the sums of the others, so each row of blocks sums
        // to zero.
        const Mat3 blocks[3][3] = {
            {uu, uv, -uu - uv}, {vu, vv, -vu - vv}, {-uu - vu, -uv - vv, uu + uv + vu + vv}};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                sum.shareHessian(places[a], places[b], blocks[a][b]);
    }
}

/// Minima at `offSquare` radians either side of a right angle.
Series twinMinima(double offSquare)
{
    // c3 is chosen so that the curvature by the angle is 1 at the minima, and the constant term so
    // that the energy there is 0. An offset of 45 degrees gives c3 = -0.125 and c2 = 0, with
    // minima at 45 and 135 degrees.
    const double c3 = -1 / (8 * square(std::sin(2 * offSquare))), c2 = -2 * c3 * std::cos(2 * offSquare);
    const double cos2 = -std::cos(2 * offSquare);
    return {-(c2 - c3 * cos2) * cos2, 0, c2, c3};
}

/// A negative goal is an angle in radians, as the term lists keep the goals of square centres.
std::optional<Series> seriesFor(double degrees)
{
    if (degrees < 0)
        return uffSquareSeriesAt(-degrees);
    // Tested before the general series, so goals this near to straight, and zero itself, take the
    // linear one.
    if (degrees <= 0.3 || (degrees >= 179.3 && degrees <= 180.3))
        return uffLinearSeries;
    if (degrees < 180)
        return uffSeriesAt(toRadians(degrees));
    if (degrees >= 200 && degrees <= 400) {
        // Goals from 200 up encode a square centre as 200 plus an angle: 310 means 110 degrees, 20
        // off square, so the minima lie at 70 and 110.
        if (const double offSquare = std::abs(degrees - 200 - 90); offSquare >= 0.5)
            return twinMinima(toRadians(offSquare));
        ZQ_printf("DEBUG: finish!\n");
    } else {
        std::puts("DEBUG: @TODO: finish");
    }
    return std::nullopt;
}

/// The curve that the coefficients give, with its derivatives by the angle in radians.
Radial curveAt(const double coef[5], double degrees)
{
    const double c = std::cos(toRadians(degrees)), s = std::sin(toRadians(degrees));
    const Series series{coef[1], coef[2], coef[3], coef[4]};
    // The last argument is the cosine with its derivatives by the angle, which turns slopes by the
    // cosine into slopes by radians. The wall factor differs from that of energyOf, so for a
    // positive c3 the two curves part at acute angles.
    return coef[0] * compose(cosineSeries(series, c, tableWallFactor), {c, -s, -c});
}

void printCurve(const double coef[5], bool everyPoint)
{
    constexpr double step = 0.5;
    // The scan goes half a degree past both ends, so that an extreme at 0 or 180 has neighbours to
    // be compared with.
    for (double degrees = -step; degrees <= 180 + step; degrees += step) {
        const Radial here = curveAt(coef, degrees);
        const double before = curveAt(coef, degrees - step).e, after = curveAt(coef, degrees + step).e;
        const bool isMinimum = here.e<std::min(before, after), isMaximum = here.e> std::max(before, after);
        if (!everyPoint && !isMinimum && !isMaximum)
            continue;
        ZQ_printf("  %7.1f :", degrees);
        ZQ_printf("  %9.3f  %9.5f  %10.2e ", here.e, here.d1, here.d2);
        ZQ_printf("%s\n", isMinimum ? "   -- Minimum --" : isMaximum ? "   ++ Maximum ++" : "");
    }
}

} // namespace

double EGbendU(std::span<const UffAngle> terms, std::span<const Vec3> xyz, Derivatives level,
               std::span<Vec3> gradient, _MMFFprops& ff)
{
    return sumSwitchedOn(terms, TermSum(xyz, level, gradient, ff), [&](const UffAngle& term, TermSum& sum) {
        // One ligand end is enough to need the centroid path; both paths take their energy from
        // energyOf.
        if (term.ligandEnds[0] >= 0 || term.ligandEnds[1] >= 0) {
            addCentroidAngle(term, ff.terms.ligandPoints, xyz, sum);
        } else {
            const AngleCosine cosine = sum.cosineOf(term);
            sum.add(term, cosine, energyOf(term, cosine));
        }
    });
}

} // namespace zq

void setUFFangPars(double coef[5], int debugLevel, double theta0, double k)
{
    if (!coef)
        return;
    // The array holds five values: the force constant, then the four coefficients of the series.
    coef[0] = theta0 < 0 ? uffSquareScale * k : k;
    if (const auto series = seriesFor(theta0))
        std::ranges::copy(*series, coef + 1);
    if (debugLevel >= 1) {
        // A negative goal is in radians and stays negative here. The cosine is even, so the energy
        // is that of the positive angle, while the slope changes sign.
        const Radial goal = curveAt(coef, theta0 < 0 ? toDegrees(theta0) : theta0);
        ZQ_printf("Goal Es th=%5.2f  Eo = %5.2f  g = %f  k = %f\n", theta0, goal.e, goal.d1, goal.d2);
    }
    // Level 2 prints the extremes alone, level 3 and above the whole curve.
    if (debugLevel >= 2)
        printCurve(coef, debugLevel >= 3);
}
