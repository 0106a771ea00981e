// Adding terms up. A term is a function of one internal coordinate; the chain rule, and the spreading of
// the derivatives over the atoms and their Hessian blocks, are written here once for all of them.
#pragma once

#include "mechanics3/energy/internal_coordinates.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"

#include <zqmin/records/force_field.hpp>

#include <span>
#include <type_traits>
#include <utility>

namespace zq {

inline constexpr double kcalPerMdynAngstrom = 143.9325;
/// From md A/rad^2 to kcal/mol per square degree, with the half of a harmonic term, as MMFF rounds it.
inline constexpr double mmffAngleFactor = 0.021922175;
/// Below this, an angle is too close to the end of its range to be differentiated by its sine or cosine.
inline constexpr double singularSineSquared = 1e-8;

/// k x²
constexpr Radial parabola(double k, double x)
{
    return {k * x * x, 2 * k * x, 2 * k};
}

/// f(g(x)), where `f` was taken at the value of `g`.
constexpr Radial compose(Radial f, Radial g)
{
    return {f.e, f.d1 * g.d1, f.d2 * g.d1 * g.d1 + f.d1 * g.d2};
}

/// The second derivatives by the arms of a function `f` of the coordinate.
template <class Coordinate>
auto chainRule(Radial f, const Coordinate& coordinate)
{
    const auto first = coordinate.first();
    auto blocks = coordinate.second();
    std::size_t block = 0;
#pragma GCC unroll 3
    for (std::size_t a = 0; a < first.size(); ++a)
#pragma GCC unroll 3
        for (std::size_t b = a; b < first.size(); ++b, ++block)
            blocks[block] = f.d1 * blocks[block] + outer(f.d2 * first[a], first[b]);
    return blocks;
}

/// Where the pair of two different places stands in the `blocks` of a term of `n` atoms.
constexpr std::size_t pairIndex(std::size_t n, std::size_t a, std::size_t b)
{
    return a < b ? a * (2 * n - a - 3) / 2 + b - 1 : pairIndex(n, b, a);
}

/// Some of a term's atoms, in another order, as a term of their own.
template <std::size_t... places, std::size_t n>
TermAtoms<sizeof...(places)> pick(const TermAtoms<n>& term)
{
    constexpr std::array from{places...};
    TermAtoms<from.size()> picked{{term.atoms[places]...}};
    std::size_t block = 0;
#pragma GCC unroll 4
    for (std::size_t a = 0; a < from.size(); ++a)
#pragma GCC unroll 4
        for (std::size_t b = a + 1; b < from.size(); ++b)
            picked.blocks[block++] = term.blocks[pairIndex(n, from[a], from[b])];
    return picked;
}

/// The places of a term of `n` atoms in their own order.
template <std::size_t n>
constexpr std::array<std::size_t, n> inOrder()
{
    std::array<std::size_t, n> order{};
    for (std::size_t p = 0; p < n; ++p)
        order[p] = p;
    return order;
}

/// A term's atoms in another order, read in place: place `p` of it is place `order[p]` of the term, as
/// `pick` would copy them.
template <std::size_t n, std::array<std::size_t, n> order>
struct Reordered {
    const TermAtoms<n>& term;

    int atom(std::size_t place) const { return term.atoms[order[place]]; }
    int block(std::size_t a, std::size_t b) const
    {
        if constexpr (order == inOrder<n>())
            return term.blocks[pairIndex(n, a, b)];
        else
            return term.blocks[blockOf[a][b]];
    }

private:
    /// Where the pair of two places of this order stands in the term's `blocks`.
    static constexpr auto blockOf = [] {
        std::array<std::array<std::size_t, n>, n> table{};
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = 0; b < n; ++b)
                table[a][b] = a == b ? 0 : pairIndex(n, order[a], order[b]);
        return table;
    }();
};

/// A term's atoms in their own order.
template <std::size_t n>
Reordered<n, inOrder<n>()> asPlaced(const TermAtoms<n>& term)
{
    return {term};
}

/// The orders in which the rows of a batch take one term's atoms, each as `Reordered` reads it.
template <std::size_t n, std::array<std::size_t, n>... orders>
struct RowOrders {
};

/// Calls `f(std::integral_constant<std::size_t, i>{})` for each i below `count`, in order.
template <std::size_t count, class F>
[[gnu::always_inline]] inline void forEachConstant(F&& f)
{
    [&]<std::size_t... i>(std::index_sequence<i...>) __attribute__((always_inline))
    {
        (f(std::integral_constant<std::size_t, i>{}), ...);
    }
    (std::make_index_sequence<count>{});
}

/// Where a row of a batch keeps what it adds to one entry of the gradient or the Hessian, for
/// `TermSum::addRows`. The pivot is place 1 of every order, as `TermSum` takes it.
namespace rowParts {

inline constexpr std::size_t pivot = 1;

constexpr std::size_t armOf(std::size_t place)
{
    return place < pivot ? place : place - 1;
}

template <std::size_t n>
constexpr std::size_t placeIn(const std::array<std::size_t, n>& order, std::size_t atom)
{
    std::size_t place = 0;
    while (order[place] != atom)
        ++place;
    return place;
}

/// Where block (a, b), a <= b, stands in `ArmBlocks<arms>`.
constexpr std::size_t armBlock(std::size_t arms, std::size_t a, std::size_t b)
{
    std::size_t block = 0;
    for (std::size_t before = 0; before < a; ++before)
        block += arms - before;
    return block + (b - a);
}

enum class Column { Second, WithPivot, OfPivot };

/// A block in the columns of `DerivativeColumns`; `sameWay` tells that its rows are for the lower of the
/// term's two places that the entry couples.
struct Part {
    Column column;
    std::size_t index;
    bool sameWay;
};

template <std::size_t n>
constexpr Part diagonal(const std::array<std::size_t, n>& order, std::size_t atom)
{
    const std::size_t place = placeIn(order, atom);
    if (place == pivot)
        return {Column::OfPivot, 0, true};
    return {Column::Second, armBlock(n - 1, armOf(place), armOf(place)), true};
}

/// The part of the coupling of the term's places `low` < `high`, as `addHessian` couples them.
template <std::size_t n>
constexpr Part coupling(const std::array<std::size_t, n>& order, std::size_t low, std::size_t high)
{
    const std::size_t a = placeIn(order, low), b = placeIn(order, high);
    if (a == pivot || b == pivot) {
        const std::size_t arm = a == pivot ? b : a;
        return {Column::WithPivot, armOf(arm), order[arm] == low};
    }
    const std::size_t first = a < b ? a : b, second = a < b ? b : a;
    return {Column::Second, armBlock(n - 1, armOf(first), armOf(second)), order[first] == low};
}

template <Part part, class Columns>
[[gnu::always_inline]] inline const auto& columnOf(const Columns& columns)
{
    if constexpr (part.column == Column::Second)
        return columns.second[part.index];
    else if constexpr (part.column == Column::WithPivot)
        return columns.withPivot[part.index];
    else
        return columns.ofPivot;
}

} // namespace rowParts

/// The running sum of one family of terms. Its derivatives go straight to the gradient and the Hessian.
class TermSum {
public:
    double energy = 0;

    TermSum(std::span<const Vec3> coordinates, Derivatives derivatives, std::span<Vec3> slice, _MMFFprops& ff)
        : xyz(coordinates), level(derivatives), gradient(slice), lengths(ff.eval.termValues),
          hessian(ff.hessian)
    {
    }

    bool wantsGradient() const { return level >= Derivatives::Gradient; }
    bool wantsHessian() const { return level == Derivatives::Hessian; }

    /// Takes the length that the stretch terms left, if the two atoms have one.
    Arm arm(int from, int to, int stretch) const
    {
        const Vec3 vector = xyz[to] - xyz[from];
        return stretch == noStretch ? Arm(vector) : Arm(vector, lengths[stretch]);
    }

    AngleCosine cosineOf(const AngleAtoms& angle) const
    {
        const auto [i, j, k] = angle.atoms;
        return {arm(j, i, angle.stretches[0]), arm(j, k, angle.stretches[1])};
    }

    /// Adds the term `f`, a function of `coordinate`.
    template <std::size_t n, class Coordinate>
    void add(const TermAtoms<n>& term, const Coordinate& coordinate, Radial f)
    {
        energy += f.e;
        if (wantsGradient())
            addGradient(term, coordinate.first(), f.d1);
        if (wantsHessian())
            addHessian(term, chainRule(f, coordinate));
    }

    template <std::size_t n>
    void addGradient(const TermAtoms<n>& term, const ArmVectors<n - 1>& byArm, double scale = 1)
    {
        Vec3 total;
#pragma GCC unroll 3
        for (std::size_t a = 0; a < n - 1; ++a) {
            const Vec3 pull = scale * byArm[a];
            gradient[term.atoms[placeOf(a)]] += pull;
            total += pull;
        }
        gradient[term.atoms[pivot]] -= total;
    }

    /// The same sums as `addGradient`, from row `k` of a batch's columns whose pulls are formed
    /// (`DerivativeColumns::putPulls`).
    template <std::size_t n, class Columns>
    void addPulls(const TermAtoms<n>& term, const Columns& columns, int k)
    {
        addPulls(asPlaced(term), columns, k);
    }
    template <std::size_t n, std::array<std::size_t, n> order, class Columns>
    void addPulls(Reordered<n, order> term, const Columns& columns, int k)
    {
#pragma GCC unroll 3
        for (std::size_t a = 0; a < n - 1; ++a)
            gradient[term.atom(placeOf(a))] += columns.first[a][k];
        gradient[term.atom(pivot)] -= columns.pivotPull[k];
    }

    /// The pivot's blocks follow from the others, since every row of the Hessian sums to zero.
    template <std::size_t n>
    void addHessian(const TermAtoms<n>& term, const ArmBlocks<n - 1>& byArms)
    {
        std::array<Mat3, n - 1> withPivot{};
        Mat3 ofPivot;
        std::size_t block = 0;
#pragma GCC unroll 3
        for (std::size_t a = 0; a < n - 1; ++a) {
            hessian.diagonal[term.atoms[placeOf(a)]] += byArms[block];
            withPivot[a] -= byArms[block++];
#pragma GCC unroll 3
            for (std::size_t b = a + 1; b < n - 1; ++b, ++block) {
                couple(term, placeOf(a), placeOf(b), byArms[block]);
                withPivot[a] -= byArms[block];
                withPivot[b] -= transposed(byArms[block]);
            }
            couple(term, placeOf(a), pivot, withPivot[a]);
            ofPivot -= withPivot[a];
        }
        hessian.diagonal[term.atoms[pivot]] += ofPivot;
    }

    /// The same sums as `addHessian`, from row `k` of a batch's columns whose pivot blocks are formed
    /// (`DerivativeColumns::putPivotBlocks`).
    template <std::size_t n, class Columns>
    void addHessian(const TermAtoms<n>& term, const Columns& columns, int k)
    {
        addHessian(asPlaced(term), columns, k);
    }
    template <std::size_t n, std::array<std::size_t, n> order, class Columns>
    void addHessian(Reordered<n, order> term, const Columns& columns, int k)
    {
        std::size_t block = 0;
#pragma GCC unroll 3
        for (std::size_t a = 0; a < n - 1; ++a) {
            hessian.diagonal[term.atom(placeOf(a))] += columns.second[block++][k];
#pragma GCC unroll 3
            for (std::size_t b = a + 1; b < n - 1; ++b)
                couple(term, placeOf(a), placeOf(b), columns.second[block++][k]);
            couple(term, placeOf(a), pivot, columns.withPivot[a][k]);
        }
        hessian.diagonal[term.atom(pivot)] += columns.ofPivot[k];
    }

    /// Whether the term's atoms are distinct and, with the Hessian, each of its pairs has a block of its own:
    /// then each entry of the gradient and the Hessian that it adds to is apart from the others (`addRows`).
    template <std::size_t n>
    bool hasEntriesApart(const TermAtoms<n>& term) const
    {
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = a + 1; b < n; ++b)
                if (term.atoms[a] == term.atoms[b])
                    return false;
        if (wantsHessian())
            for (int block : term.blocks)
                if (block == hessian.map.scratchBlock())
                    return false;
        return true;
    }

    /// The sums of `addPulls` and, at `level` Hessian, `addHessian` for rows `k`, `k + 1`, .. of a batch's
    /// columns, which take one term's atoms in these `orders`. Each entry of the gradient and the Hessian is
    /// read and written once and takes the rows' parts in the rows' order, which are the sums row after row
    /// when the term has its entries apart (`hasEntriesApart`).
    template <Derivatives level, std::size_t n, std::array<std::size_t, n>... orders, class Columns>
    [[gnu::always_inline]] void addRows(const TermAtoms<n>& term, RowOrders<n, orders...>,
                                        const Columns& columns, int k)
    {
        static constexpr std::array<std::array<std::size_t, n>, sizeof...(orders)> rowOrder{orders...};
        constexpr std::size_t rows = sizeof...(orders);
        forEachConstant<n>([&](auto atom) __attribute__((always_inline)) {
            Vec3 g = gradient[term.atoms[atom]];
            forEachConstant<rows>([&](auto row) __attribute__((always_inline)) {
                constexpr std::size_t place = rowParts::placeIn(rowOrder[row], atom);
                if constexpr (place == pivot)
                    g -= columns.pivotPull[k + static_cast<int>(row)];
                else
                    g += columns.first[rowParts::armOf(place)][k + static_cast<int>(row)];
            });
            gradient[term.atoms[atom]] = g;
        });
        if constexpr (level == Derivatives::Hessian) {
            forEachConstant<n>([&](auto atom) __attribute__((always_inline)) {
                Mat3 h = hessian.diagonal[term.atoms[atom]];
                forEachConstant<rows>([&](auto row) __attribute__((always_inline)) {
                    constexpr rowParts::Part part = rowParts::diagonal(rowOrder[row], atom);
                    h += rowParts::columnOf<part>(columns)[k + static_cast<int>(row)];
                });
                hessian.diagonal[term.atoms[atom]] = h;
            });
            forEachConstant<n>([&](auto low) __attribute__((always_inline)) {
                forEachConstant<n>([&](auto high) __attribute__((always_inline)) {
                    if constexpr (low < high)
                        addCouplingRows<rowOrder, std::remove_cvref_t<decltype(low)>::value,
                                        std::remove_cvref_t<decltype(high)>::value>(term, columns, k);
                });
            });
        }
    }

    // For the terms on centroids, whose atoms take equal shares.

    void shareGradient(std::span<const int> atoms, Vec3 total)
    {
        for (int atom : atoms)
            gradient[atom] += total / static_cast<double>(atoms.size());
    }

    /// To be called for both orders of two different centroids.
    void shareHessian(std::span<const int> rows, std::span<const int> columns, const Mat3& total)
    {
        const Mat3 share = 1.0 / static_cast<double>(rows.size() * columns.size()) * total;
        for (int a : rows)
            for (int b : columns)
                if (a <= b)
                    (a == b ? hessian.diagonal[a] : hessian.offDiagonal[findBlock(hessian.map, a, b)]) +=
                        share;
    }

private:
    static constexpr std::size_t pivot = 1;
    static constexpr std::size_t placeOf(std::size_t arm)
    {
        return arm < pivot ? arm : arm + 1;
    }

    template <std::size_t n>
    void couple(const TermAtoms<n>& term, std::size_t a, std::size_t b, const Mat3& ab)
    {
        couple(asPlaced(term), a, b, ab);
    }
    template <std::size_t n, std::array<std::size_t, n> order>
    void couple(Reordered<n, order> term, std::size_t a, std::size_t b, const Mat3& ab)
    {
        // Two branches, so that each reads the block in its own order rather than turning it in registers.
        Mat3& entry = hessian.offDiagonal[term.block(a, b)];
        if (term.atom(a) < term.atom(b))
            entry += ab;
        else
            entry += transposed(ab);
    }

    /// The rows' parts of the coupling of the term's places `low` < `high`, as `addCoupling` turns them.
    template <auto rowOrder, std::size_t low, std::size_t high, std::size_t n, class Columns>
    [[gnu::always_inline]] void addCouplingRows(const TermAtoms<n>& term, const Columns& columns, int k)
    {
        Mat3& entry = hessian.offDiagonal[term.blocks[pairIndex(n, low, high)]];
        Mat3 h = entry;
        const auto addAll = [&]<bool lowerFirst>() __attribute__((always_inline))
        {
            forEachConstant<rowOrder.size()>([&](auto row) __attribute__((always_inline)) {
                constexpr rowParts::Part part = rowParts::coupling(rowOrder[row], low, high);
                const Mat3 block = rowParts::columnOf<part>(columns)[k + static_cast<int>(row)];
                if constexpr (part.sameWay == lowerFirst)
                    h += block;
                else
                    h += transposed(block);
            });
        };
        if (term.atoms[low] < term.atoms[high])
            addAll.template operator()<true>();
        else
            addAll.template operator()<false>();
        entry = h;
    }

    std::span<const Vec3> xyz;
    Derivatives level;
    std::span<Vec3> gradient;
    std::span<const BondLength> lengths;
    BlockHessian& hessian;
};

/// The sum of the terms whose constant `k` is not off (zero or below), each added by `add(term, sum)`.
template <class Term, class Add>
double sumSwitchedOn(std::span<const Term> terms, TermSum sum, Add add)
{
    for (const Term& term : terms) {
        if (term.k <= 0)
            continue;
        add(term, sum);
    }
    return sum.energy;
}

} // namespace zq
