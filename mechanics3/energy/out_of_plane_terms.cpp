// Terms that keep a trigonal centre flat.

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/wide_vectors.hpp"
#include "mechanics3/energy/bonded_terms.hpp"
#include "mechanics3/energy/kept_measures.hpp"
#include "mechanics3/energy/term_columns.hpp"
#include "mechanics3/energy/term_sum.hpp"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

/// The slope in radians of the angle whose sine is `s`, clamped to [-1, 1]. Upright on the plane an arm is
/// all but left alone.
double wilsonSlope(double s)
{
    constexpr double uprightSlope = 1e-4;
    const double cosineSquared = 1 - s * s;
    return cosineSquared < singularSineSquared ? uprightSlope : 1 / std::sqrt(cosineSquared);
}

/// The angle in degrees, as a function of its sine.
Radial wilsonDegrees(double sine)
{
    const double s = std::clamp(sine, -1.0, 1.0), slope = wilsonSlope(s);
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

/// The orders of a centre's atoms in its three Wilson angles: the rising atom, the centre, the two that span
/// the plane.
constexpr std::array<std::array<std::size_t, 4>, 3> wilsonOrders{{{3, 1, 0, 2}, {0, 1, 2, 3}, {2, 1, 3, 0}}};
using WilsonRows = RowOrders<4, wilsonOrders[0], wilsonOrders[1], wilsonOrders[2]>;

/// The Wilson angles of up to a third of a batch of MMFF out-of-plane terms, three rows to a term, by
/// columns. The angle itself is taken one row at a time, between the two loops down the columns.
struct WilsonBatch {
    static constexpr std::size_t termsPerBatch = termBatchSize / 3;

    int count = 0; ///< rows
    ArmColumns rising, p, q;
    alignas(64) TermColumn k, clamped, planeSize, angle, angleSlope, angleCurve;
    DerivativeColumns<3> terms;

    void gather(std::span<const OutOfPlane> outOfPlane, const TermSum& sum)
    {
        count = 0;
        for (const OutOfPlane& term : outOfPlane) {
            const auto [i, j, kk, l] = term.atoms;
            const Arm toI = sum.arm(j, i, term.stretches[0]);
            const Arm toK = sum.arm(j, kk, term.stretches[1]);
            const Arm toL = sum.arm(j, l, term.stretches[2]);
            const auto putRow = [&](const Arm& up, const Arm& first, const Arm& second) {
                rising.put(count, up), p.put(count, first), q.put(count, second);
                k[count++] = term.k;
            };
            putRow(toL, toI, toK);
            putRow(toI, toK, toL);
            putRow(toK, toL, toI);
        }
    }

    /// The formulas of `wilsonDegrees` down the columns, the arc sine one row at a time between two loops.
    ZQ_WIDE_VECTORS void measure()
    {
        for (int row = 0; row < count; ++row) {
            const WilsonSine s(rising[row], p.vector[row], q.vector[row]);
            planeSize[row] = s.height.normal.r;
            const double c = std::clamp(s.value, -1.0, 1.0), slope = wilsonSlope(c);
            clamped[row] = c;
            angleSlope[row] = degreesPerRadian * slope;
            angleCurve[row] = degreesPerRadian * (c * slope * slope * slope);
        }
        for (int row = 0; row < count; ++row)
            angle[row] = std::asin(clamped[row]);
        for (int row = 0; row < count; ++row)
            angle[row] *= degreesPerRadian;
    }

    /// The same formulas as `addWilsonAngle`.
    template <Derivatives level>
    [[gnu::always_inline]] void evaluate()
    {
        for (int row = 0; row < count; ++row) {
            const WilsonSine s(rising[row], p.vector[row], q.vector[row]);
            const Radial degrees{angle[row], angleSlope[row], angleCurve[row]};
            const Radial f = compose(parabola(mmffAngleFactor * k[row], degrees.e), degrees);
            terms.energy[row] = f.e;
            terms.putDerivatives<level, PivotBlocks::Apart>(row, f, s, [&] {
                return std::tuple{s.byArm(), s.byP(), s.byQ()};
            });
        }
        if constexpr (level == Derivatives::Hessian)
            for (int row = 0; row < count; ++row)
                terms.putPivotBlocks(row);
    }

    template <Derivatives level>
    void spread(std::span<const OutOfPlane> outOfPlane, TermSum& sum) const
    {
        int row = 0;
        const auto spansPlane = [&](int at) { return !(planeSize[at] <= 0.001 * (p.r[at] + q.r[at])); };
        const auto spreadRow = [&](auto atoms) {
            if (spansPlane(row)) {
                sum.energy += terms.energy[row];
                if constexpr (level >= Derivatives::Gradient)
                    sum.addPulls(atoms, terms, row);
                if constexpr (level == Derivatives::Hessian)
                    sum.addHessian(atoms, terms, row);
            }
            ++row;
        };
        // The rows of a centre take its atoms in the orders of the one-term loop's picks. When all three
        // span a plane, they are added one entry of the gradient and the Hessian at a time.
        for (const OutOfPlane& term : outOfPlane) {
            if (spansPlane(row) && spansPlane(row + 1) && spansPlane(row + 2) && sum.hasEntriesApart(term)) {
                sum.energy += terms.energy[row];
                sum.energy += terms.energy[row + 1];
                sum.energy += terms.energy[row + 2];
                if constexpr (level >= Derivatives::Gradient)
                    sum.addRows<level>(term, WilsonRows{}, terms, row);
                row += 3;
                continue;
            }
            spreadRow(Reordered<4, wilsonOrders[0]>{term});
            spreadRow(Reordered<4, wilsonOrders[1]>{term});
            spreadRow(Reordered<4, wilsonOrders[2]>{term});
        }
    }
};

ZQ_WIDE_VECTORS [[gnu::flatten]] void evaluateBatch(WilsonBatch& batch, Derivatives level)
{
    atDerivativeLevel(
        level, [&]<Derivatives at>() __attribute__((always_inline)) { batch.evaluate<at>(); });
}

/// Families of up to 80 out-of-plane centres are kept as measured, some 3 kB a centre.
using KeptWilsonMeasures = KeptMeasures<OutOfPlane, WilsonBatch, 8>;

ZQ_WIDE_VECTORS [[gnu::flatten]] double sumWilsonBatches(std::span<const OutOfPlane> terms,
                                                         std::span<const Vec3> xyz,
                                                         std::span<const BondLength> lengths,
                                                         Derivatives level, TermSum sum)
{
    KeptWilsonMeasures* const kept = keptOfThisThread<KeptWilsonMeasures>();
    constexpr std::size_t perBatch = WilsonBatch::termsPerBatch;
    const std::size_t batchCount = (terms.size() + perBatch - 1) / perBatch;
    const bool keeps = kept != nullptr && KeptWilsonMeasures::keeps(batchCount);
    const bool measured = keeps && kept->hold(terms, {}, xyz, lengths);
    std::span<WilsonBatch> batches;
    if (keeps)
        batches = measured ? kept->held(batchCount) : kept->keep(terms, {}, xyz, lengths, batchCount);
    WilsonBatch own;
    for (std::size_t first = 0; first < terms.size(); first += perBatch) {
        const auto taken = terms.subspan(first, std::min(perBatch, terms.size() - first));
        WilsonBatch& batch = keeps ? batches[first / perBatch] : own;
        if (!measured) {
            batch.gather(taken, sum);
            batch.measure();
        }
        evaluateBatch(batch, level);
        atDerivativeLevel(
            level, [&]<Derivatives at>() __attribute__((always_inline)) { batch.spread<at>(taken, sum); });
    }
    if (keeps && !measured)
        kept->measured();
    return sum.energy;
}

} // namespace

double EGoopW(std::span<const OutOfPlane> terms, std::span<const Vec3> xyz, Derivatives level,
              std::span<Vec3> gradient, _MMFFprops& ff)
{
    TermSum sum(xyz, level, gradient, ff);
    if (termLoops() == TermLoops::Batched)
        return sumWilsonBatches(terms, xyz, ff.eval.termValues, level, sum);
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
