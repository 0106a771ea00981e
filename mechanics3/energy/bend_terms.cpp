// Terms that are polynomials in an angle. Their force constants are per square radian, but the published
// conversion factors are rounded ones for angles in degrees, and are kept as they are.

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/wide_vectors.hpp"
#include "mechanics3/energy/bonded_terms.hpp"
#include "mechanics3/energy/kept_measures.hpp"
#include "mechanics3/energy/term_columns.hpp"
#include "mechanics3/energy/term_sum.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zq {
namespace {

constexpr double harmonicBendFactor = 0.021922;
constexpr double stretchBendFactor = 2.5121;

/// The slope of the angle by its cosine is infinite on a straight line. These stand in for it there.
constexpr double nearlyLinearSlope = -1e4;
constexpr double mmffLinearSlope = 0, harmonicLinearSlope = -11e3, limitLinearSlope = -5e5;

bool isNearlyLinear(double cosine)
{
    return 1 - cosine * cosine < singularSineSquared;
}

/// The slope of the angle in radians by its cosine `c`, which is clamped to [-1, 1].
double radianSlope(double c, double linearSlope)
{
    const double sineSquared = 1 - c * c;
    double slope = sineSquared == 0 ? linearSlope : nearlyLinearSlope;
    if (!isNearlyLinear(c))
        slope = -1 / std::sqrt(sineSquared);
    return slope;
}

/// The angle in degrees, as a function of its cosine.
Radial degreesOf(double cosine, double linearSlope)
{
    const double c = std::clamp(cosine, -1.0, 1.0), slope = radianSlope(c, linearSlope);
    return degreesPerRadian * Radial{std::acos(c), slope, c * slope * slope * slope};
}

/// Halgren, J. Comput. Chem. 17, 490; `d` in degrees.
Radial cubicBend(double ka, double d)
{
    constexpr double cubic = -0.4 * radiansPerDegree;
    return mmffAngleFactor * std::max(ka, 0.0) *
           Radial{d * d * (1 + cubic * d), d * (2 + 3 * cubic * d), 2 + 6 * cubic * d};
}

/// What the stretch-bend energy (k . dr) d adds through its bond lengths, `angle` being d and its slope.
void addStretchBendHessian(ArmBlocks<2>& blocks, const AngleCosine& cosine, Radial angle, double kU,
                           double kV)
{
    const auto [byU, byV] = cosine.first();
    const Vec3 pullU = angle.d1 * kU * cosine.u.unit(), pullV = angle.d1 * kV * cosine.v.unit();
    blocks[0] += symmetricOuter(byU, pullU) + across(cosine.u.unit(), angle.e * kU * cosine.u.inverse);
    blocks[1] += outer(byU, pullV) + outer(pullU, byV);
    blocks[2] += symmetricOuter(byV, pullV) + across(cosine.v.unit(), angle.e * kV * cosine.v.inverse);
}

/// Answers the stretch-bend energy, and leaves that of the bend in `sum`.
double addMmffBend(const Bend& term, std::span<const Stretch> stretches, TermSum& sum)
{
    const AngleCosine cosine = sum.cosineOf(term);
    Radial angle = degreesOf(cosine.value, mmffLinearSlope);
    angle.e -= toDegrees(term.theta0);

    const double kU = stretchBendFactor * term.kbaIJK, kV = stretchBendFactor * term.kbaKJI;
    const double coupling = kU * (cosine.u.r - stretches[term.stretches[0]].r0) +
                            kV * (cosine.v.r - stretches[term.stretches[1]].r0);
    const Radial bend = cubicBend(term.ka, angle.e);
    sum.energy += bend.e;

    const Radial both = compose(bend + Radial{0, coupling, 0}, angle);
    if (sum.wantsGradient()) {
        const auto [byU, byV] = cosine.first();
        sum.addGradient(term, {both.d1 * byU + angle.e * kU * cosine.u.unit(),
                               both.d1 * byV + angle.e * kV * cosine.v.unit()});
    }
    if (sum.wantsHessian()) {
        ArmBlocks<2> blocks = chainRule(both, cosine);
        addStretchBendHessian(blocks, cosine, angle, kU, kV);
        sum.addHessian(term, blocks);
    }
    return coupling * angle.e;
}

ZQ_WIDE_VECTORS [[gnu::flatten]] BendEnergy sumMmffBends(std::span<const Bend> terms,
                                                         std::span<const Stretch> stretches, TermSum sum)
{
    double stretchBend = 0;
    for (const Bend& term : terms)
        stretchBend += addMmffBend(term, stretches, sum);
    return {sum.energy, stretchBend};
}

/// A batch of MMFF bends measured: their arms, constants, cosines and angles, by columns.
struct MeasuredBends {
    int count = 0;
    ArmColumns u, v;
    alignas(64) TermColumn cosine, clamped, angle, angleSlope, angleCurve;
    alignas(64) TermColumn ka, kU, kV, r0U, r0V, theta0, coupling;

    void gather(std::span<const Bend> bends, std::span<const Stretch> stretches, const TermSum& sum)
    {
        count = static_cast<int>(bends.size());
        for (int k = 0; k < count; ++k) {
            const Bend& term = bends[k];
            const auto [i, j, kk] = term.atoms;
            u.put(k, sum.arm(j, i, term.stretches[0]));
            v.put(k, sum.arm(j, kk, term.stretches[1]));
            ka[k] = term.ka;
            kU[k] = term.kbaIJK, kV[k] = term.kbaKJI;
            r0U[k] = stretches[term.stretches[0]].r0, r0V[k] = stretches[term.stretches[1]].r0;
            theta0[k] = term.theta0;
        }
    }

    /// The formulas of `addMmffBend` up to the angle and its stretch-bend coupling, the arc cosine one row
    /// at a time between two loops down the columns.
    ZQ_WIDE_VECTORS void measure()
    {
        for (int k = 0; k < count; ++k) {
            cosine[k] = dot(u.vector[k], v.vector[k]) * u.inverse[k] * v.inverse[k];
            kU[k] = stretchBendFactor * kU[k];
            kV[k] = stretchBendFactor * kV[k];
            coupling[k] = kU[k] * (u.r[k] - r0U[k]) + kV[k] * (v.r[k] - r0V[k]);
            const double c = std::clamp(cosine[k], -1.0, 1.0), slope = radianSlope(c, mmffLinearSlope);
            clamped[k] = c;
            angleSlope[k] = degreesPerRadian * slope;
            angleCurve[k] = degreesPerRadian * (c * slope * slope * slope);
        }
        for (int k = 0; k < count; ++k)
            angle[k] = degreesPerRadian * std::acos(clamped[k]);
        for (int k = 0; k < count; ++k)
            angle[k] -= toDegrees(theta0[k]);
    }
};

/// Up to a batch of MMFF bends, by columns: their measures and derivatives.
struct MmffBendBatch : MeasuredBends {
    alignas(64) TermColumn stretchBend;
    DerivativeColumns<2> terms;

    /// The same formulas as `addMmffBend`.
    template <Derivatives level>
    [[gnu::always_inline]] void evaluate()
    {
        for (int k = 0; k < count; ++k) {
            const Radial degrees{angle[k], angleSlope[k], angleCurve[k]};
            const Radial bend = cubicBend(ka[k], degrees.e);
            terms.energy[k] = bend.e;
            stretchBend[k] = coupling[k] * degrees.e;
            if constexpr (level >= Derivatives::Gradient) {
                const AngleCosine c{u[k], v[k], cosine[k]};
                const Radial both = compose(bend + Radial{0, coupling[k], 0}, degrees);
                const Vec3 byU = c.byU(), byV = c.byV();
                terms.putPulls(k, 1, both.d1 * byU + degrees.e * kU[k] * c.u.unit(),
                               both.d1 * byV + degrees.e * kV[k] * c.v.unit());
                if constexpr (level == Derivatives::Hessian) {
                    // addStretchBendHessian, each block added to the bend's before it is put down.
                    const Vec3 pullU = degrees.d1 * kU[k] * c.u.unit(),
                               pullV = degrees.d1 * kV[k] * c.v.unit();
                    const std::array<Mat3, 3> stretchBendBlocks{
                        symmetricOuter(byU, pullU) + across(c.u.unit(), degrees.e * kU[k] * c.u.inverse),
                        outer(byU, pullV) + outer(pullU, byV),
                        symmetricOuter(byV, pullV) + across(c.v.unit(), degrees.e * kV[k] * c.v.inverse)};
                    const std::array<Vec3, 2> slopes{byU, byV};
                    c.forEachSecond([&](auto index, const Mat3& block) {
                        // The block that `DerivativeColumns::putChained` puts, and the stretch-bend's on it.
                        constexpr auto arms = armsOfBlock<2>(decltype(index)::value);
                        terms.second[index].put(
                            k, (both.d1 * block + outer(both.d2 * slopes[arms[0]], slopes[arms[1]])) +
                                   stretchBendBlocks[index]);
                    });
                }
            }
        }
        // In a loop of its own, which keeps fewer numbers at hand than the one above.
        if constexpr (level == Derivatives::Hessian)
            for (int k = 0; k < count; ++k)
                terms.putPivotBlocks(k);
    }

    /// Adds the stretch-bend energies to `sumOfStretchBends` in the order of the terms, as the bends to
    /// `sum`.
    template <Derivatives level>
    void spread(std::span<const Bend> bends, TermSum& sum, double& sumOfStretchBends) const
    {
        for (int k = 0; k < count; ++k) {
            sum.energy += terms.energy[k];
            if constexpr (level >= Derivatives::Gradient)
                sum.addPulls(bends[k], terms, k);
            if constexpr (level == Derivatives::Hessian)
                sum.addHessian(bends[k], terms, k);
            sumOfStretchBends += stretchBend[k];
        }
    }
};

/// Families of up to 1,024 bends are kept as measured, some 700 bytes a bend.
using KeptBendMeasures = KeptMeasures<Bend, MmffBendBatch, 32>;

ZQ_WIDE_VECTORS [[gnu::flatten]] void evaluateBatch(MmffBendBatch& batch, Derivatives level)
{
    atDerivativeLevel(
        level, [&]<Derivatives at>() __attribute__((always_inline)) { batch.evaluate<at>(); });
}

ZQ_WIDE_VECTORS [[gnu::flatten]] BendEnergy
sumMmffBendBatches(std::span<const Bend> terms, std::span<const Stretch> stretches, std::span<const Vec3> xyz,
                   std::span<const BondLength> lengths, Derivatives level, TermSum sum)
{
    KeptBendMeasures* const kept = keptOfThisThread<KeptBendMeasures>();
    const std::size_t batchCount = (terms.size() + termBatchSize - 1) / termBatchSize;
    const bool keeps = kept != nullptr && KeptBendMeasures::keeps(batchCount);
    const bool measured = keeps && kept->hold(terms, stretches, xyz, lengths);
    std::span<MmffBendBatch> batches;
    if (keeps)
        batches = measured ? kept->held(batchCount) : kept->keep(terms, stretches, xyz, lengths, batchCount);
    MmffBendBatch own;
    double stretchBend = 0;
    for (std::size_t first = 0; first < terms.size(); first += termBatchSize) {
        const auto taken = terms.subspan(first, std::min<std::size_t>(termBatchSize, terms.size() - first));
        MmffBendBatch& batch = keeps ? batches[first / termBatchSize] : own;
        if (!measured) {
            batch.gather(taken, stretches, sum);
            batch.measure();
        }
        evaluateBatch(batch, level);
        atDerivativeLevel(
            level, [&]<Derivatives at>()
                       __attribute__((always_inline)) { batch.spread<at>(taken, sum, stretchBend); });
    }
    if (keeps && !measured)
        kept->measured();
    return {sum.energy, stretchBend};
}

/// k (theta - theta0)², by the cosine; k is per square degree and theta0 in radians.
Radial harmonicBend(double k, double theta0, double cosine)
{
    const Radial angle = degreesOf(cosine, harmonicLinearSlope);
    const Radial bend = parabola(k, angle.e - toDegrees(theta0));
    if (cosine < 0 && isNearlyLinear(cosine) && std::abs(theta0 - pi) < 1e-6) {
        // About a straight line the energy is smooth in the cosine, and these are its limits.
        const double stiffness = 2 * k * square(degreesPerRadian);
        return {bend.e, stiffness, stiffness / 3};
    }
    return compose(bend, angle);
}

/// +1 or -1 for the two codes of the oriented form.
std::optional<int> orientationOf(double theta0)
{
    constexpr double tolerance = pi / 100;
    if (std::abs(theta0 + twoPi) <= tolerance)
        return 1;
    if (std::abs(theta0 + 2 * twoPi) <= tolerance)
        return -1;
    return std::nullopt;
}

/// In a flat drawing, holds an angle open by a least amount and to one side.
Radial orientedBend(double k, int orientation, const AngleCosine& cosine)
{
    constexpr double leastAngle = 0.17;
    const double side = (cosine.v.vector.y - cosine.u.vector.y) * cosine.u.vector.x * orientation;
    if (side < 0)
        return harmonicBend(k, 0, cosine.value) + Radial{k * square(toDegrees(leastAngle))};
    return cosine.value < std::cos(leastAngle) ? Radial{} : harmonicBend(k, leastAngle, cosine.value);
}

/// Whether the chain has turned to the wrong side, so that its angles have passed through a straight line.
bool isReflex(const LimitBend& term, std::span<const Vec3> xyz)
{
    if (term.mode != LimitBend::Mode::Cis && term.mode != LimitBend::Mode::Trans)
        return false;
    const auto [i, j, k, l] = term.atoms;
    const double phi = dihedralAngle(xyz[i], xyz[j], xyz[k], xyz[l]);
    const bool isCis = phi > -pi / 2 && phi <= pi / 2;
    return isCis != (term.mode == LimitBend::Mode::Cis);
}

void addLimitedAngle(const LimitBend& term, const AngleAtoms& atoms, bool reflex, TermSum& sum)
{
    const AngleCosine cosine = sum.cosineOf(atoms);
    Radial angle = degreesOf(cosine.value, limitLinearSlope);
    if (reflex)
        angle = Radial{angle.e < 90 ? 0.0 : 360.0} + -1 * angle;
    const bool below = term.lower != 0 && angle.e < term.lower;
    if (below || (term.upper != 0 && angle.e > term.upper)) {
        const double excess = angle.e - (below ? term.lower : term.upper);
        sum.add(atoms, cosine, compose(parabola(harmonicBendFactor * term.k, excess), angle));
    }
}

} // namespace

BendEnergy EGbend3(std::span<const Bend> bends, std::span<const Bend> linearBends, std::span<const Vec3> xyz,
                   Derivatives level, std::span<Vec3> gradient, _MMFFprops& ff)
{
    TermSum sum(xyz, level, gradient, ff);
    const auto [bend, stretchBend] =
        termLoops() == TermLoops::Plain
            ? sumMmffBends(bends, ff.terms.stretches, sum)
            : sumMmffBendBatches(bends, ff.terms.stretches, xyz, ff.eval.termValues, level, sum);
    for (const Bend& term : linearBends) {
        const AngleCosine cosine = sum.cosineOf(term);
        sum.add(term, cosine, kcalPerMdynAngstrom * std::max(term.ka, 0.0) * Radial{1 + cosine.value, 1, 0});
    }
    return {bend + sum.energy, stretchBend};
}

double EGbend1(std::span<const HarmonicBend> terms, std::span<const Vec3> xyz, Derivatives level,
               std::span<Vec3> gradient, _MMFFprops& ff)
{
    return sumSwitchedOn(terms, TermSum(xyz, level, gradient, ff),
                         [](const HarmonicBend& term, TermSum& sum) {
                             const double k = harmonicBendFactor * term.k;
                             const AngleCosine cosine = sum.cosineOf(term);
                             if (term.theta0 >= 0)
                                 sum.add(term, cosine, harmonicBend(k, term.theta0, cosine.value));
                             else if (const auto orientation = orientationOf(term.theta0))
                                 sum.add(term, cosine, orientedBend(k, *orientation, cosine));
                         });
}

double EGbendLim1(std::span<const LimitBend> terms, std::span<const Vec3> xyz, Derivatives level,
                  std::span<Vec3> gradient, _MMFFprops& ff)
{
    return sumSwitchedOn(terms, TermSum(xyz, level, gradient, ff), [&](const LimitBend& term, TermSum& sum) {
        const bool reflex = isReflex(term, xyz);
        const auto [ij, jk, kl] = term.stretches;
        addLimitedAngle(term, {pick<0, 1, 2>(term), {ij, jk}}, reflex, sum);
        if (term.mode != LimitBend::Mode::OneAngle)
            addLimitedAngle(term, {pick<1, 2, 3>(term), {jk, kl}}, reflex, sum);
    });
}

} // namespace zq
