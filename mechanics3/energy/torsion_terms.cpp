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

// The routines that pass four numbers in one vector are all inlined into the clones that call them, so the
// way a call would pass the vector outside a wide clone never matters.
#pragma GCC diagnostic ignored "-Wpsabi"

/// Four numbers side by side, in one register where the clone has one that wide: four rows of a column.
using Quad = double __attribute__((vector_size(4 * sizeof(double))));
using QuadMask = decltype(Quad{} >= Quad{});
inline constexpr int quadRows = 4;
static_assert(termBatchSize % quadRows == 0);

/// Rows `k` to `k + 3` of `column`, with `k` a multiple of four.
[[gnu::always_inline]] inline Quad quadAt(const TermColumn& column, int k)
{
    Quad quad;
    std::memcpy(&quad, &column[k], sizeof quad);
    return quad;
}

[[gnu::always_inline]] inline void putQuad(TermColumn& column, int k, const Quad& quad)
{
    std::memcpy(&column[k], &quad, sizeof quad);
}

/// Four atom numbers side by side.
using IntQuad = int __attribute__((vector_size(quadRows * sizeof(int))));

/// Up to a batch of torsions, by columns.
struct TorsionBatch {
    int count = 0; ///< torsions
    int rows = 0;  ///< rows evaluated: at the Hessian level, whole fours of them
    EndArmColumns near, far;
    ArmColumns axis;
    std::array<TermColumn, 4> v;
    alignas(64) TermColumn offset, leastSineSquared;
    alignas(64) std::array<std::array<int, 4>, termBatchSize> atoms; ///< by row, at the Hessian level
    DerivativeColumns<3> terms;

    /// The arms as `TermSum::arm` finds them from `xyz` and the stretches' `lengths`. Without offsets, the
    /// column of offsets must hold zeros.
    template <bool withOffsets, bool withAtoms>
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
            if constexpr (withAtoms)
                atoms[k] = term.atoms;
        }
        rows = count;
        if constexpr (withAtoms)
            for (; rows % quadRows != 0; ++rows)
                copyRow(count - 1, rows);
    }

    /// Fills row `to` with the arms, constants and atoms of row `from`, so that its numbers are those of a
    /// torsion, whose results are then not spread.
    void copyRow(int from, int to)
    {
        for (VecColumns* arm : {&near.vector, &axis.vector, &far.vector})
            arm->put(to, (*arm)[from]);
        for (TermColumn* column :
             {&near.inverse, &far.inverse, &axis.r, &axis.inverse, &offset, &v[0], &v[1], &v[2], &v[3]})
            (*column)[to] = (*column)[from];
        atoms[to] = atoms[from];
    }

    /// The same formulas as `addTorsion`, for every row; the rows that it skips or fades are told by
    /// `leastSineSquared` and `axis.r`.
    template <Derivatives level>
    [[gnu::always_inline]] void evaluate()
    {
        for (int k = 0; k < rows; ++k) {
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
            for (int k = 0; k < rows; k += quadRows)
                putPivotBlocks(k);
    }

    /// `DerivativeColumns::putPivotBlocks` for rows `k` to `k + 3`, each number a sum in the same order.
    /// Every coupling is then turned where the row's atom is the higher, so that each block has the rows of
    /// the lower atom, as the Hessian has them.
    [[gnu::always_inline]] void putPivotBlocks(int k)
    {
        // The four rows' atoms, turned into four columns.
        std::array<IntQuad, quadRows> byRow;
        std::memcpy(byRow.data(), &atoms[k], sizeof byRow);
        const IntQuad low01 = __builtin_shufflevector(byRow[0], byRow[1], 0, 4, 1, 5),
                      low23 = __builtin_shufflevector(byRow[2], byRow[3], 0, 4, 1, 5),
                      high01 = __builtin_shufflevector(byRow[0], byRow[1], 2, 6, 3, 7),
                      high23 = __builtin_shufflevector(byRow[2], byRow[3], 2, 6, 3, 7);
        const auto atom = [](const IntQuad& first, const IntQuad& second, int half) {
            return __builtin_convertvector(half == 0 ? __builtin_shufflevector(first, second, 0, 1, 4, 5)
                                                     : __builtin_shufflevector(first, second, 2, 3, 6, 7),
                                           Quad);
        };
        const Quad i = atom(low01, low23, 0), j = atom(low01, low23, 1), kk = atom(high01, high23, 0),
                   l = atom(high01, high23, 1);
        const std::array turned{i >= j, kk >= j, l >= j};
        const QuadMask ik = i >= kk, il = i >= l, kl = kk >= l;
        // A number of the blocks and the one across their diagonal at a time: each reads and writes only
        // these two places of every block, so that few numbers are alive at once.
#pragma GCC unroll 3
        for (int r = 0; r < 3; ++r)
#pragma GCC unroll 3
            for (int c = r; c < 3; ++c)
                putPivotPlaces(k, r, c, turned, {ik, il, kl});
    }

    /// Places (`r`, `c`) and (`c`, `r`) of `putPivotBlocks`.
    [[gnu::always_inline]] void putPivotPlaces(int k, int r, int c,
                                               const std::array<QuadMask, 3>& pivotTurned,
                                               const std::array<QuadMask, 3>& armsTurned)
    {
        auto& second = terms.second;
        std::array<std::array<Quad, 2>, 6> s;
#pragma GCC unroll 6
        for (int b = 0; b < 6; ++b) {
            s[b][0] = quadAt(element(second[b], r, c), k);
            s[b][1] = quadAt(element(second[b], c, r), k);
        }
        const Quad zero{};
        std::array<std::array<Quad, 2>, 3> with;
        // Place (r, c) at `t` 0, (c, r) at `t` 1.
        const auto sumsAt = [&](int t) __attribute__((always_inline))
        {
            const int u = 1 - t;
            with[0][t] = ((zero - s[0][t]) - s[1][t]) - s[2][t];
            with[1][t] = ((zero - s[1][u]) - s[3][t]) - s[4][t];
            with[2][t] = ((zero - s[2][u]) - s[4][u]) - s[5][t];
            const Quad own = ((zero - with[0][t]) - with[1][t]) - with[2][t];
            putQuad(t == 0 ? element(terms.ofPivot, r, c) : element(terms.ofPivot, c, r), k, own);
        };
        sumsAt(0);
        if (r == c) {
#pragma GCC unroll 3
            for (int a = 0; a < 3; ++a)
                putQuad(element(terms.withPivot[a], r, c), k, with[a][0]);
            return;
        }
        sumsAt(1);
#pragma GCC unroll 3
        for (int a = 0; a < 3; ++a) {
            putQuad(element(terms.withPivot[a], r, c), k, pivotTurned[a] ? with[a][1] : with[a][0]);
            putQuad(element(terms.withPivot[a], c, r), k, pivotTurned[a] ? with[a][0] : with[a][1]);
        }
        constexpr std::array<int, 3> couplings{1, 2, 4};
#pragma GCC unroll 3
        for (int n = 0; n < 3; ++n) {
            const int b = couplings[n];
            putQuad(element(second[b], r, c), k, armsTurned[n] ? s[b][1] : s[b][0]);
            putQuad(element(second[b], c, r), k, armsTurned[n] ? s[b][0] : s[b][1]);
        }
    }

    /// Whether row `k` is a torsion at its whole weight, which the batch adds as it is.
    bool isWhole(int k) const
    {
        return leastSineSquared[k] >= fadeStart && axis.r[k] >= shortestAxis;
    }

    /// Whether every torsion of the batch is at its whole weight.
    [[gnu::always_inline]] bool allWhole() const
    {
        int partial = 0;
        for (int k = 0; k < count; ++k)
            partial |= static_cast<int>(!isWhole(k));
        return partial == 0;
    }

    /// Adds the rows' terms, the rows that are not `isWhole` (unless `everyRowWhole` tells that there are
    /// none) as `addTorsion` adds them. The energy is summed in the order of the rows either way.
    template <Derivatives level, bool everyRowWhole>
    [[gnu::always_inline]] void spread(std::span<const Torsion> torsions, bool withOffsets, TermSum& sum,
                                       BlockHessian& hessian) const
    {
        double energy = sum.energy;
        for (int k = 0; k < count; ++k) {
            const Torsion& term = torsions[k];
            if constexpr (!everyRowWhole)
                if (!isWhole(k)) {
                    if (axis.r[k] < shortestAxis || leastSineSquared[k] < fadeEnd)
                        continue;
                    if (leastSineSquared[k] < fadeStart) {
                        sum.energy = energy;
                        addTorsion(term, withOffsets ? term.offset : 0, sum);
                        energy = sum.energy;
                        continue;
                    }
                }
            energy += terms.energy[k];
            if constexpr (level >= Derivatives::Gradient)
                sum.addPulls(term, terms, k);
            if constexpr (level == Derivatives::Hessian)
                addHessian(term, k, hessian);
        }
        sum.energy = energy;
    }

    /// The blocks of row `k`, added in the order of `TermSum::addHessian`: the couplings are already turned
    /// to the Hessian's orientation (`putPivotBlocks`).
    [[gnu::always_inline]] void addHessian(const Torsion& term, int k, BlockHessian& hessian) const
    {
        const auto& [i, j, kk, l] = term.atoms;
        const auto& [ij, ik, il, jk, jl, kl] = term.blocks;
        std::vector<Mat3>& diagonal = hessian.diagonal;
        std::vector<Mat3>& offDiagonal = hessian.offDiagonal;
        diagonal[i] += terms.second[0][k];
        offDiagonal[ik] += terms.second[1][k];
        offDiagonal[il] += terms.second[2][k];
        offDiagonal[ij] += terms.withPivot[0][k];
        diagonal[kk] += terms.second[3][k];
        offDiagonal[kl] += terms.second[4][k];
        offDiagonal[jk] += terms.withPivot[1][k];
        diagonal[l] += terms.second[5][k];
        offDiagonal[jl] += terms.withPivot[2][k];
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
        const bool withAtoms = level == Derivatives::Hessian;
        if (withOffsets)
            withAtoms ? batch.gather<true, true>(taken, xyz, lengths)
                      : batch.gather<true, false>(taken, xyz, lengths);
        else
            withAtoms ? batch.gather<false, true>(taken, xyz, lengths)
                      : batch.gather<false, false>(taken, xyz, lengths);
        evaluateBatch(batch, level);
        atDerivativeLevel(
            level, [&]<Derivatives at>() __attribute__((always_inline)) {
                if (batch.allWhole())
                    batch.spread<at, true>(taken, withOffsets, sum, hessian);
                else
                    batch.spread<at, false>(taken, withOffsets, sum, hessian);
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
