// Terms in one distance: between two atoms, from a centroid, or from a fixed anchor.

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/wide_vectors.hpp"
#include "mechanics3/energy/bonded_terms.hpp"
#include "mechanics3/energy/term_columns.hpp"
#include "mechanics3/energy/term_sum.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace zq {
namespace {

// The half of k d^2 / 2 is folded in with the unit conversion, so the forms below multiply by d^2
// alone.
constexpr double springFactor = kcalPerMdynAngstrom / 2;

/// Halgren, J. Comput. Chem. 17, 490.
Radial quarticStretch(const Stretch& term, double r)
{
    // The quartic coefficient comes to 7/3. At d = 0.1 the bracket is 1 - 0.2 + 0.0233 = 0.8233,
    // so the energy is 0.008233 times the stiffness. The bracket never falls below 4/7, its value
    // at d = 3/7, so a long stretch cannot turn the energy negative as the cubic term alone would.
    constexpr double cubic = -2, quartic = 7.0 / 12 * cubic * cubic;
    const double d = r - term.r0;
    return springFactor * term.k *
           Radial{d * d * (1 + d * (cubic + d * quartic)), d * (2 + d * (3 * cubic + d * 4 * quartic)),
                  2 + d * (6 * cubic + d * 12 * quartic)};
}

// A negative r0 marks a restraint that acts only beyond |r0|. For r0 = -3, a distance of 2.5 costs
// nothing, while 3.5 is charged for the 0.5 in excess.
Radial harmonicStretch(const Stretch& term, double r)
{
    const bool onFlatBottom = term.r0 < 0 && r <= -term.r0;
    return onFlatBottom ? Radial{} : parabola(springFactor * term.k, r - std::abs(term.r0));
}

template <Radial form(const Stretch&, double)>
[[gnu::flatten]] double sumStretches(std::span<const Stretch> terms, std::span<BondLength> lengths,
                                     TermSum sum)
{
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const Stretch& term = terms[i];
        const Arm bond = sum.arm(term.atoms[1], term.atoms[0], noStretch);
        // The length is stored before the test on k, so a term without stiffness still leaves its
        // length for whoever reads `lengths`. spread keeps the same order.
        lengths[i] = bond;
        if (term.k > 0)
            sum.add(term, bond, form(term, bond.r));
    }
    return sum.energy;
}

/// Up to a batch of stretches, by columns.
struct StretchBatch {
    // Only the first `count` rows are valid. The batch object is reused, so after a short last
    // batch the later rows still hold old terms.
    int count = 0;
    VecColumns bond;
    alignas(64) TermColumn r, inverse, k, r0;
    DerivativeColumns<1> terms;

    void gather(std::span<const Stretch> stretches, std::span<const Vec3> xyz)
    {
        count = static_cast<int>(stretches.size());
        for (int row = 0; row < count; ++row) {
            const Stretch& term = stretches[row];
            bond.put(row, xyz[term.atoms[0]] - xyz[term.atoms[1]]);
            k[row] = term.k, r0[row] = term.r0;
        }
    }

    /// The same formulas as `sumStretches`.
    template <Radial form(const Stretch&, double), Derivatives level>
    [[gnu::always_inline]] void evaluate()
    {
        // Rows with no stiffness are evaluated too, which keeps a test on k out of the loop;
        // spread discards their results.
        for (int row = 0; row < count; ++row) {
            const Arm arm(bond[row]);
            r[row] = arm.r, inverse[row] = arm.inverse;
            // Only k and r0 are carried over from the columns. A new form that reads another field
            // of Stretch needs a column for it in gather as well.
            Stretch term;
            term.k = k[row], term.r0 = r0[row];
            const Radial f = form(term, arm.r);
            terms.energy[row] = f.e;
            // Columns above the level asked for are not written, so the TermSum given to spread
            // must have been made with the same level.
            if constexpr (level >= Derivatives::Gradient) {
                const Vec3 unit = arm.unit();
                terms.putPulls(row, f.d1, unit);
                if constexpr (level == Derivatives::Hessian)
                    terms.putChained(row, std::integral_constant<int, 0>{}, f, across(unit, arm.inverse),
                                     unit);
            }
        }
    }

    void spread(std::span<const Stretch> stretches, std::span<BondLength> lengths, TermSum& sum) const
    {
        for (int row = 0; row < count; ++row) {
            lengths[row] = {r[row], inverse[row]};
            // Written as a negation so that a NaN stiffness is skipped as well, just as the plain
            // loop skips it.
            if (!(stretches[row].k > 0))
                continue;
            sum.energy += terms.energy[row];
            if (sum.wantsGradient())
                sum.addPulls(stretches[row], terms, row);
            if (sum.wantsHessian())
                sum.addHessian(stretches[row], terms.secondOf(row));
        }
    }
};

template <Radial form(const Stretch&, double)>
ZQ_WIDE_VECTORS [[gnu::flatten]] void evaluateBatch(StretchBatch& batch, Derivatives level)
{
    atDerivativeLevel(
        level, [&]<Derivatives at>() __attribute__((always_inline)) { batch.evaluate<form, at>(); });
}

// Terms and lengths are cut at the same offsets, so each length lands at its term's index: 70
// terms go as 32, 32 and 6. `sum` is a copy, and its energy returns as the result.
template <Radial form(const Stretch&, double)>
ZQ_WIDE_VECTORS [[gnu::flatten]] double sumStretchBatches(std::span<const Stretch> terms,
                                                          std::span<BondLength> lengths, Derivatives level,
                                                          TermSum sum, std::span<const Vec3> xyz)
{
    StretchBatch batch;
    for (std::size_t first = 0; first < terms.size(); first += termBatchSize) {
        const std::size_t size = std::min<std::size_t>(termBatchSize, terms.size() - first);
        batch.gather(terms.subspan(first, size), xyz);
        evaluateBatch<form>(batch, level);
        batch.spread(terms.subspan(first, size), lengths.subspan(first, size), sum);
    }
    return sum.energy;
}

template <Radial form(const Stretch&, double)>
double sumStretchesWith(std::span<const Stretch> terms, std::span<const Vec3> xyz, Derivatives level,
                        std::span<BondLength> lengths, std::span<Vec3> gradient, _MMFFprops& ff)
{
    // Both loops start from this one sum and use the same form, so the choice between them is one
    // of speed and not of model. `lengths` needs room for at least as many entries as there are
    // terms.
    const TermSum sum(xyz, level, gradient, ff);
    return termLoops() == TermLoops::Plain ? sumStretches<form>(terms, lengths, sum)
                                           : sumStretchBatches<form>(terms, lengths, level, sum, xyz);
}

/// A parabola for the first Angstrom and its tangent beyond, so that a distant anchor pulls with bounded
/// force.
Radial pinWell(double k, double excess)
{
    // At an excess of 1 both branches give k with slope 2k, so energy and force join smoothly and
    // only the curvature drops to zero. At an excess of 3 the energy is 5k where the parabola
    // would give 9k.
    return excess > 1 ? Radial{k * (2 * excess - 1), 2 * k, 0} : parabola(k, excess);
}

} // namespace

double EGbond3(std::span<const Stretch> terms, std::span<const Vec3> xyz, Derivatives level,
               std::span<BondLength> lengths, std::span<Vec3> gradient, _MMFFprops& ff)
{
    return sumStretchesWith<quarticStretch>(terms, xyz, level, lengths, gradient, ff);
}

double EGbond1(std::span<const Stretch> terms, std::span<const Vec3> xyz, Derivatives level,
               std::span<BondLength> lengths, std::span<Vec3> gradient, _MMFFprops& ff)
{
    return sumStretchesWith<harmonicStretch>(terms, xyz, level, lengths, gradient, ff);
}

double EGcent(std::span<const LigandPoint> terms, std::span<const Vec3> xyz, Derivatives level,
              std::span<Vec3> gradient, _MMFFprops& ff)
{
    TermSum sum(xyz, level, gradient, ff);
    for (const auto& [atom, members, k] : terms) {
        // An empty group has no centroid, so it is skipped before one is asked for.
        if (members.empty() || k <= 0)
            continue;
        // Half as stiff as a bond with the same constant.
        const double stiffness = springFactor * k;
        const std::span point(&atom, 1);
        const Vec3 offset = xyz[atom] - centroid(xyz, members);
        sum.energy += 0.5 * stiffness * normSquared(offset);
        // The energy depends on the offset alone, so the atom takes the whole slope and the
        // members together take its opposite, which leaves no net force.
        if (sum.wantsGradient()) {
            sum.shareGradient(point, stiffness * offset);
            sum.shareGradient(members, -stiffness * offset);
        }
        if (sum.wantsHessian()) {
            // The energy is quadratic in the offset, so its second derivative is the same diagonal
            // block at any distance. It enters with a plus sign within each side and a minus
            // between the sides.
            const Mat3 block = Mat3::diagonal(stiffness);
            sum.shareHessian(point, point, block);
            sum.shareHessian(members, members, block);
            sum.shareHessian(point, members, -block);
            sum.shareHessian(members, point, -block);
        }
    }
    return sum.energy;
}

// The anchor does not move, so there is no second atom to take the reaction: the gradient gets one
// entry for each pin and the Hessian one diagonal block. These slopes do not sum to zero over the
// atoms.
double EGpin1(std::span<const PinRestraint> terms, std::span<const Vec3> xyz, Derivatives level,
              std::span<Vec3> gradient, _MMFFprops& ff)
{
    constexpr double freeFraction = 0.95;
    double energy = 0;
    for (const PinRestraint& pin : terms) {
        const Arm tether(xyz[pin.atom] - pin.anchor);
        // The atom is free up to 95% of the radius. With a radius of 2 the pull starts at 1.9, and
        // a distance of 2.2 has an excess of 0.3. For a radius of zero or more, an atom lying on
        // its anchor has no positive excess, so the direction of a zero vector is not needed.
        const double excess = tether.r - freeFraction * pin.radius;
        if (excess <= 0 || pin.k <= 0)
            continue;
        const Radial well = pinWell(springFactor * pin.k, excess);
        energy += well.e;
        if (level >= Derivatives::Gradient)
            gradient[pin.atom] += well.d1 * tether.unit();
        if (level == Derivatives::Hessian)
            ff.hessian.diagonal[pin.atom] += chainRule(well, tether).front();
    }
    return energy;
}

} // namespace zq
