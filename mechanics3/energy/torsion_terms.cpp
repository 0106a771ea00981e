// Terms in a dihedral angle. They need only its sine and cosine, so no trigonometric function is called.

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/wide_vectors.hpp"
#include "mechanics3/energy/bonded_terms.hpp"
#include "mechanics3/energy/term_columns.hpp"
#include "mechanics3/energy/term_sum.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <optional>

namespace zq {
namespace {

constexpr double shortestAxis = 0.001; ///< A

/// A dihedral loses its meaning as one of its two bends straightens, so a torsion fades out between these
/// squared sines of the bend.
constexpr double fadeStart = 0.0075, fadeEnd = 0.001;

/// The weight of a torsion and its slope, by the squared sine of a bend.
Radial fade(double sineSquared)
{
    constexpr double width = fadeStart - fadeEnd;
    const double s = std::min((sineSquared - fadeEnd) / width, 1.0);
    return {s * s * s * (10 + s * (6 * s - 15)), 30 * square(s * (1 - s)) / width};
}

Radial fourierSeries(const std::array<double, 4>& v, double c, double s)
{
    const double c2 = c * c - s * s, s2 = 2 * s * c;
    const double c3 = c2 * c - s2 * s, s3 = s2 * c + c2 * s;
    const double c4 = c2 * c2 - s2 * s2, s4 = 2 * s2 * c2;
    return {0.5 * (v[0] * (1 + c) + v[1] * (1 - c2) + v[2] * (1 + c3) + v[3] * (1 + c4)),
            -0.5 * (v[0] * s - 2 * v[1] * s2 + 3 * v[2] * s3 + 4 * v[3] * s4),
            -0.5 * (v[0] * c - 4 * v[1] * c2 + 9 * v[2] * c3 + 16 * v[3] * c4)};
}

/// Answers the weight of a torsion of this `energy`, and adds the gradient that its fading causes.
/// The Hessian takes the weight as constant.
[[gnu::noinline]] double addFading(const Torsion& term, double energy, TermSum sum)
{
    const auto [ij, jk, kl] = term.stretches;
    const AngleAtoms near{pick<0, 1, 2>(term), {ij, jk}}, far{pick<1, 2, 3>(term), {jk, kl}};
    const AngleCosine nearCosine = sum.cosineOf(near), farCosine = sum.cosineOf(far);
    const Radial nearFade = fade(1 - square(nearCosine.value)), farFade = fade(1 - square(farCosine.value));
    if (sum.wantsGradient()) {
        sum.addGradient(near, nearCosine.first(), -2 * nearCosine.value * nearFade.d1 * farFade.e * energy);
        sum.addGradient(far, farCosine.first(), -2 * farCosine.value * farFade.d1 * nearFade.e * energy);
    }
    return nearFade.e * farFade.e;
}

void addTorsion(const Torsion& term, double offset, TermSum& sum)
{
    const auto [i, j, k, l] = term.atoms;
    const Arm near = sum.arm(j, i, term.stretches[0]);
    const Arm axis = sum.arm(k, j, term.stretches[1]);
    const Arm far = sum.arm(k, l, term.stretches[2]);
    const Dihedral phi(near.vector, axis, far.vector);
    const double leastSineSquared = std::min(phi.nearOffsetSquared() * square(near.inverse),
                                             phi.farOffsetSquared() * square(far.inverse));
    if (axis.r < shortestAxis || leastSineSquared < fadeEnd)
        return;
    Radial f = fourierSeries(term.v, phi.cos(), phi.sin());
    f.e += offset;
    if (leastSineSquared < fadeStart)
        f = addFading(term, f.e, sum) * f;
    sum.add(term, phi, f);
}

ZQ_WIDE_VECTORS [[gnu::flatten]] double sumTorsions(std::span<const Torsion> terms, bool withOffsets,
                                                    TermSum sum)
{
    for (const Torsion& term : terms)
        addTorsion(term, withOffsets ? term.offset : 0, sum);
    return sum.energy;
}

/// The nine numbers of a block in a batch's columns lie one column apart, row after row.
static_assert(sizeof(MatColumns) == 9 * sizeof(TermColumn) && sizeof(VecColumns) == 3 * sizeof(TermColumn));

/// Adds row `k` of `columns`, the block of an atom's rows and another's columns, to the Hessian's `block` of
/// the two, whose rows are the lower atom's: transposed when the first is the higher. The numbers are read
/// in the block's order either way, so that the additions need neither a branch nor a copy.
[[gnu::always_inline]] inline void addColumnBlock(Mat3& block, const MatColumns& columns, int k,
                                                  bool transposed)
{
    constexpr std::ptrdiff_t column = sizeof(TermColumn);
    // Element (r, c) lies 3 r + c columns from the first, 3 c + r when read transposed: the elements above
    // the diagonal move by `turn` or twice that, those below it by as much back.
    std::ptrdiff_t turn = 2 * column * static_cast<std::ptrdiff_t>(transposed), back = -turn;
    // Held in registers as they are, so that every number is read at a register and a constant offset.
    asm("" : "+r"(turn), "+r"(back));
    const char* const first = reinterpret_cast<const char*>(&columns) + k * sizeof(double);
    const auto at = [first](std::ptrdiff_t offset) {
        double value;
        std::memcpy(&value, first + offset, sizeof value);
        return value;
    };
    block[0] += Vec3{at(0), at(column + turn), at(2 * column + 2 * turn)};
    block[1] += Vec3{at(3 * column + back), at(4 * column), at(5 * column + turn)};
    block[2] += Vec3{at(6 * column + 2 * back), at(7 * column + back), at(8 * column)};
}

/// Two numbers side by side, in one register.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
static_assert(offsetof(Vec3, y) == offsetof(Vec3, x) + sizeof(double));

Pair pairAt(const double* first)
{
    Pair pair;
    std::memcpy(&pair, first, sizeof pair);
    return pair;
}

Pair xyOf(const Vec3& v)
{
    return pairAt(&v.x);
}

/// Stores the two numbers of `pair` apart.
void putPair(double& low, double& high, Pair pair)
{
#if defined(__SSE2__)
    _mm_storel_pd(&low, pair);
    _mm_storeh_pd(&high, pair);
#else
    low = pair[0], high = pair[1];
#endif
}

/// The arm from one atom to another, with the x and y found at once: the numbers of `TermSum::arm`.
struct PairArm {
    Pair xy;
    double z;

    PairArm(const Vec3& from, const Vec3& to) : xy(xyOf(to) - xyOf(from)), z(to.z - from.z) {}

    /// The length that the stretch terms left, if the two atoms have one; else that of `to - from`.
    static BondLength length(std::span<const BondLength> lengths, int stretch, const Vec3& from,
                             const Vec3& to)
    {
        if (stretch == noStretch) [[unlikely]]
            return Arm(to - from);
        return lengths[stretch];
    }
    void put(VecColumns& columns, int k) const { putPair(columns.x[k], columns.y[k], xy), columns.z[k] = z; }
};

/// The column of element (`row`, `column`) of the blocks in `columns`.
template <class Columns>
[[gnu::always_inline]] inline auto& element(Columns& columns, int row, int column)
{
    auto& numbers = columns.rows[row];
    return column == 0 ? numbers.x : column == 1 ? numbers.y : numbers.z;
}

/// An end arm of torsions: its direction and inverse length, which is all that they read of it.
struct EndArmColumns {
    VecColumns vector;
    alignas(64) TermColumn inverse;

    void put(int k, const Arm& arm) { vector.put(k, arm.vector), inverse[k] = arm.inverse; }
};

/// Up to a batch of torsions, by columns.
struct TorsionBatch {
    int count = 0;
    EndArmColumns near, far;
    ArmColumns axis;
    std::array<TermColumn, 4> v;
    alignas(64) TermColumn offset, leastSineSquared;
    DerivativeColumns<3> terms;

    /// The arms as `TermSum::arm` finds them from `xyz` and the stretches' `lengths`. Without offsets, the
    /// column of offsets must hold zeros.
    template <bool withOffsets>
    [[gnu::always_inline]] void gather(std::span<const Torsion> torsions, std::span<const Vec3> xyz,
                                       std::span<const BondLength> lengths)
    {
        count = static_cast<int>(torsions.size());
        for (int k = 0; k < count; ++k) {
            const Torsion& term = torsions[k];
            const auto [i, j, kk, l] = term.atoms;
            const auto [ij, jk, kl] = term.stretches;
            const Vec3 &atI = xyz[i], &atJ = xyz[j], &atK = xyz[kk], &atL = xyz[l];
            PairArm(atJ, atI).put(near.vector, k);
            PairArm(atK, atJ).put(axis.vector, k);
            PairArm(atK, atL).put(far.vector, k);
            // Every arm but that of a torsion across a linear centre or of an improper one is a stretch's.
            if ((ij | jk | kl) >= 0) [[likely]] {
                static_assert(noStretch < 0);
                near.inverse[k] = lengths[ij].inverse;
                axis.r[k] = lengths[jk].r, axis.inverse[k] = lengths[jk].inverse;
                far.inverse[k] = lengths[kl].inverse;
            } else {
                near.inverse[k] = PairArm::length(lengths, ij, atJ, atI).inverse;
                const BondLength central = PairArm::length(lengths, jk, atK, atJ);
                axis.r[k] = central.r, axis.inverse[k] = central.inverse;
                far.inverse[k] = PairArm::length(lengths, kl, atK, atL).inverse;
            }
            for (std::size_t n = 0; n < v.size(); ++n)
                v[n][k] = term.v[n];
            if constexpr (withOffsets)
                offset[k] = term.offset;
        }
    }

    /// The same formulas as `addTorsion`, for every row; the rows that it skips or fades are told by
    /// `leastSineSquared` and `axis.r`.
    template <Derivatives level>
    [[gnu::always_inline]] void evaluate()
    {
        for (int k = 0; k < count; ++k) {
            const Dihedral phi(near.vector[k], axis[k], far.vector[k]);
            leastSineSquared[k] = std::min(phi.nearOffsetSquared() * square(near.inverse[k]),
                                           phi.farOffsetSquared() * square(far.inverse[k]));
            Radial f = fourierSeries({v[0][k], v[1][k], v[2][k], v[3][k]}, phi.cos(), phi.sin());
            f.e += offset[k];
            terms.energy[k] = f.e;
            if constexpr (level >= Derivatives::Gradient) {
                const Vec3 byI = phi.byI(), byK = phi.byK(), byL = phi.byL();
                terms.putPulls(k, f.d1, byI, byK, byL);
                if constexpr (level == Derivatives::Hessian)
                    phi.forEachSecond([&](auto index, const Mat3& block) {
                        terms.putChained(k, index, f, block, byI, byK, byL);
                    });
            }
        }
        // The pivot's blocks in a loop of their own, which keeps fewer numbers alive at once.
        if constexpr (level == Derivatives::Hessian)
            for (int k = 0; k < count; ++k)
                putPivotBlocks(k);
    }

    /// `DerivativeColumns::putPivotBlocks` one number of the blocks at a time, each a sum in the same
    /// order, so that only the few numbers of one sum are alive at once.
    [[gnu::always_inline]] void putPivotBlocks(int k)
    {
        const auto& second = terms.second;
#pragma GCC unroll 3
        for (int r = 0; r < 3; ++r)
#pragma GCC unroll 3
            for (int c = 0; c < 3; ++c) {
                const auto at = [&](int block, int row, int column) {
                    return element(second[block], row, column)[k];
                };
                const double withI = ((0.0 - at(0, r, c)) - at(1, r, c)) - at(2, r, c);
                const double withK = ((0.0 - at(1, c, r)) - at(3, r, c)) - at(4, r, c);
                const double withL = ((0.0 - at(2, c, r)) - at(4, c, r)) - at(5, r, c);
                element(terms.withPivot[0], r, c)[k] = withI;
                element(terms.withPivot[1], r, c)[k] = withK;
                element(terms.withPivot[2], r, c)[k] = withL;
                element(terms.ofPivot, r, c)[k] = ((0.0 - withI) - withK) - withL;
            }
    }

    template <Derivatives level>
    [[gnu::always_inline]] void spread(std::span<const Torsion> torsions, bool withOffsets, TermSum& sum,
                                       BlockHessian& hessian) const
    {
        for (int k = 0; k < count; ++k) {
            const Torsion& term = torsions[k];
            const bool whole = leastSineSquared[k] >= fadeStart && axis.r[k] >= shortestAxis;
            if (!whole) {
                if (axis.r[k] < shortestAxis || leastSineSquared[k] < fadeEnd)
                    continue;
                if (leastSineSquared[k] < fadeStart) {
                    addTorsion(term, withOffsets ? term.offset : 0, sum);
                    continue;
                }
            }
            sum.energy += terms.energy[k];
            if constexpr (level >= Derivatives::Gradient)
                sum.addPulls(term, terms, k);
            if constexpr (level == Derivatives::Hessian)
                addHessian(term, k, hessian);
        }
    }

    /// The blocks of row `k`, added in the order of `TermSum::addHessian`.
    [[gnu::always_inline]] void addHessian(const Torsion& term, int k, BlockHessian& hessian) const
    {
        const auto& [i, j, kk, l] = term.atoms;
        const auto& [ij, ik, il, jk, jl, kl] = term.blocks;
        std::vector<Mat3>& diagonal = hessian.diagonal;
        std::vector<Mat3>& offDiagonal = hessian.offDiagonal;
        diagonal[i] += terms.second[0][k];
        addColumnBlock(offDiagonal[ik], terms.second[1], k, i >= kk);
        addColumnBlock(offDiagonal[il], terms.second[2], k, i >= l);
        addColumnBlock(offDiagonal[ij], terms.withPivot[0], k, i >= j);
        diagonal[kk] += terms.second[3][k];
        addColumnBlock(offDiagonal[kl], terms.second[4], k, kk >= l);
        addColumnBlock(offDiagonal[jk], terms.withPivot[1], k, kk >= j);
        diagonal[l] += terms.second[5][k];
        addColumnBlock(offDiagonal[jl], terms.withPivot[2], k, l >= j);
        diagonal[j] += terms.ofPivot[k];
    }
};

ZQ_WIDE_VECTORS [[gnu::flatten]] void evaluateBatch(TorsionBatch& batch, Derivatives level)
{
    atDerivativeLevel(
        level, [&]<Derivatives at>() __attribute__((always_inline)) { batch.evaluate<at>(); });
}

ZQ_WIDE_VECTORS [[gnu::flatten]] double
sumTorsionBatches(std::span<const Torsion> terms, bool withOffsets, Derivatives level, TermSum sum,
                  std::span<const Vec3> xyz, std::span<const BondLength> lengths, BlockHessian& hessian)
{
    TorsionBatch batch;
    if (!withOffsets)
        std::fill(std::begin(batch.offset), std::end(batch.offset), 0.0);
    for (std::size_t first = 0; first < terms.size(); first += termBatchSize) {
        const auto taken = terms.subspan(first, std::min<std::size_t>(termBatchSize, terms.size() - first));
        if (withOffsets)
            batch.gather<true>(taken, xyz, lengths);
        else
            batch.gather<false>(taken, xyz, lengths);
        evaluateBatch(batch, level);
        atDerivativeLevel(
            level, [&]<Derivatives at>() __attribute__((always_inline)) {
                batch.spread<at>(taken, withOffsets, sum, hessian);
            });
    }
    return sum.energy;
}

struct Target {
    double cos, sin;
};

/// The angle that the restraint pulls towards from the angle (c, s); none on its flat bottom.
std::optional<Target> targetOf(const TorsionRestraint& term, double c, double s)
{
    const double c0 = term.cosPhi0, s0 = term.sinPhi0, foldedCos = c < 0 ? -c0 : c0;
    switch (term.form) {
    case TorsionRestraint::Form::Plain:
        return Target{c0, s0};
    case TorsionRestraint::Form::Mirrored:
        return Target{foldedCos, s < 0 && s0 > 0 ? -s0 : s0};
    case TorsionRestraint::Form::Band:
        if (s * s0 > 0 && std::abs(c) <= c0)
            return std::nullopt;
        return Target{foldedCos, s0};
    case TorsionRestraint::Form::Cone:
        if (c0 >= 0 ? c >= c0 : c <= c0)
            return std::nullopt;
        return Target{c0, std::copysign(s0, s)};
    }
    return std::nullopt;
}

} // namespace

double EGtor3(std::span<const Torsion> terms, std::span<const Vec3> xyz, TorsionOffsets offsets,
              Derivatives level, std::span<Vec3> gradient, _MMFFprops& ff)
{
    const bool perTerm = offsets == TorsionOffsets::PerTerm;
    const TermSum start(xyz, level, gradient, ff);
    const double sum = termLoops() == TermLoops::Plain ? sumTorsions(terms, perTerm, start)
                                                       : sumTorsionBatches(terms, perTerm, level, start, xyz,
                                                                           ff.eval.termValues, ff.hessian);
    return sum + (offsets == TorsionOffsets::HalfSum ? 0.5 * ff.terms.torsionOffsetSum : 0);
}

double EGtor1(std::span<const TorsionRestraint> terms, std::span<const Vec3> xyz, Derivatives level,
              std::span<Vec3> gradient, _MMFFprops& ff)
{
    constexpr double leastSquare = 1e-16;
    TermSum sum(xyz, level, gradient, ff);
    for (const TorsionRestraint& term : terms) {
        const auto [i, j, k, l] = term.atoms;
        const Arm axis = sum.arm(k, j, term.stretches[1]);
        const Dihedral phi(xyz[i] - xyz[j], axis, xyz[l] - xyz[k]);
        if (std::min({square(axis.r), phi.nearOffsetSquared(), phi.farOffsetSquared()}) < leastSquare)
            continue;
        const double c = phi.cos(), s = phi.sin();
        if (const auto target = targetOf(term, c, s)) {
            const double alignment = c * target->cos + s * target->sin;
            sum.add(term, phi, term.k * Radial{1 - alignment, s * target->cos - c * target->sin, alignment});
        }
    }
    return sum.energy;
}

} // namespace zq
