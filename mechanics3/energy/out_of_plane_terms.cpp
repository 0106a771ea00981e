// Terms that keep a trigonal centre flat.

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/wide_vectors.hpp"
#include "mechanics3/energy/bonded_terms.hpp"
#include "mechanics3/energy/term_sum.hpp"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

/// The angle in degrees, as a function of its sine. Upright on the plane an arm is all but left alone.
Radial wilsonDegrees(double sine)
{
    constexpr double uprightSlope = 1e-4;
    const double s = std::clamp(sine, -1.0, 1.0), cosineSquared = 1 - s * s;
    const double slope = cosineSquared < singularSineSquared ? uprightSlope : 1 / std::sqrt(cosineSquared);
    return degreesPerRadian * Radial{std::asin(s), slope, s * slope * slope * slope};
}

/// `atoms` are the rising atom, the centre and the two that span the plane.
ZQ_WIDE_VECTORS [[gnu::flatten]] void addWilsonAngle(const TermAtoms<4>& atoms, double k, const Arm& rising,
                                                     const Arm& p, const Arm& q, TermSum& sum)
{
    const WilsonSine sine(rising, p.vector, q.vector);
    const bool spansNoPlane = sine.height.normal.r <= 0.001 * (p.r + q.r);
    if (spansNoPlane)
        return;
    const Radial angle = wilsonDegrees(sine.value);
    sum.add(atoms, sine, compose(parabola(mmffAngleFactor * k, angle.e), angle));
}

} // namespace

double EGoopW(std::span<const OutOfPlane> terms, std::span<const Vec3> xyz, Derivatives level,
              std::span<Vec3> gradient, _MMFFprops& ff)
{
    TermSum sum(xyz, level, gradient, ff);
    for (const OutOfPlane& term : terms) {
        const auto [i, j, k, l] = term.atoms;
        const Arm toI = sum.arm(j, i, term.stretches[0]);
        const Arm toK = sum.arm(j, k, term.stretches[1]);
        const Arm toL = sum.arm(j, l, term.stretches[2]);
        addWilsonAngle(pick<3, 1, 0, 2>(term), term.k, toL, toI, toK, sum);
        addWilsonAngle(term, term.k, toI, toK, toL, sum);
        addWilsonAngle(pick<2, 1, 3, 0>(term), term.k, toK, toL, toI, sum);
    }
    return sum.energy;
}

double EGoopPl(std::span<const OutOfPlane> terms, std::span<const Vec3> xyz, Derivatives level,
               std::span<Vec3> gradient, _MMFFprops& ff)
{
    TermSum sum(xyz, level, gradient, ff);
    for (const OutOfPlane& term : terms) {
        const auto [i, j, k, l] = term.atoms;
        const Height height{xyz[j] - xyz[i], xyz[k] - xyz[i], xyz[l] - xyz[i]};
        if (term.k > 0)
            sum.add(pick<1, 0, 2, 3>(term), height, parabola(term.k, height.value));
    }
    return sum.energy;
}

} // namespace zq
