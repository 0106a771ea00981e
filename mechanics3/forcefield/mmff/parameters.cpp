/*
 * Finds the row for a bond, angle, stretch-bend or torsion by putting the atom types in the order
 * the tables are keyed by and looking that key up. Bond and charge rows share one key per pair of
 * types, so the rows under it are tried in order until one serves the bond type. The other keyed
 * searches use the flat index once it is filled and the table until then. Linear torsions are
 * scanned row by row instead. Null means that no row fits.
 */
#include "mechanics3/forcefield/mmff/parameters.hpp"

#include <algorithm>
#include <ranges>
#include <tuple>
#include <utility>

namespace zq {
namespace {

/// The bond-type index tells rows apart only between types that can be conjugated.
bool servesBond(int rowType, int bondType, const TypeProps& a, const TypeProps& b)
{
    // A negative bond type takes a row of its own number or a -1 row, whichever comes first.
    if (bondType < 0)
        return rowType == -1 || rowType == bondType;
    // Between such types only bond type 1 asks for a row of type 1; a bond type of 2, say, takes a
    // row of type 0.
    if ((a.mltb > 1 && b.mltb > 1) || (a.arom && b.arom))
        return rowType == (bondType == 1 ? 1 : 0);
    if (a.xClass == coordination::bipyramidal || b.xClass == coordination::bipyramidal)
        return bondType <= 1 && rowType == bondType;
    return true;
}

template <class Row>
const Row* matchPair(const RowTable<std::vector<Row>>& table, int bondType, int t1, int t2,
                     const TypeTable& aProps)
{
    const auto [lower, higher] = std::minmax(t1, t2);
    if (const auto* rows = lower >= 1 ? findRow(table, lower, higher) : nullptr)
        for (const Row& row : *rows)
            if (servesBond(row.bondType, bondType, aProps[lower], aProps[higher]))
                return &row;
    return nullptr;
}

/// Some stretch-bend types say which of the two bonds is the conjugated one.
int mirroredStretchBendType(int sbType)
{
    // Swaps 1 with 2, 6 with 7 and 9 with 10, and leaves other types alone: 6 gives 2 * 6 + 1 - 6
    // = 7.
    for (int firstBond : {1, 6, 9})
        if (sbType == firstBond || sbType == firstBond + 1)
            return 2 * firstBond + 1 - sbType;
    return sbType;
}

/// From the flat index once it is made, else from the table itself.
template <class Row, class... Ints>
[[gnu::always_inline]] inline const Row* lookUp(const RowIndex<Row>& index, const RowTable<Row>& table,
                                                Ints... numbers)
{
    return index.empty() ? findRow(table, numbers...) : findRow(index, numbers...);
}

} // namespace

const BondRow* bondMatch(const MmffParameters& parameters, int bondType, int t1, int t2,
                         const TypeTable& aProps)
{
    return matchPair(parameters.bonds, bondType, t1, t2, aProps);
}

const ChargeRow* chargeMatch(const MmffParameters& parameters, int bondType, int t1, int t2,
                             const TypeTable& aProps)
{
    return matchPair(parameters.charges, bondType, t1, t2, aProps);
}

const AngleRow* angMatch(const MmffParameters& parameters, int angleType, int t1, int centre, int t3)
{
    if (centre < 1)
        return nullptr;
    return lookUp(parameters.angleIndex, parameters.angles, angleType, std::min(t1, t3), centre,
                  std::max(t1, t3));
}

const StretchBendRow* sAngMatch(const MmffParameters& parameters, int sbType, int t1, int centre, int t3)
{
    if (centre < 1)
        return nullptr;
    // Rows are keyed with the lower outer type first, so here the row's `first` belongs to the
    // bond of t3 and its `second` to that of t1.
    if (t3 < t1)
        return lookUp(parameters.stretchBendIndex, parameters.stretchBends, mirroredStretchBendType(sbType),
                      t3, centre, t1);
    return lookUp(parameters.stretchBendIndex, parameters.stretchBends, t1 == t3 && sbType == 2 ? 1 : sbType,
                  t1, centre, t3);
}

const TorsionRow* torMatch(const MmffParameters& parameters, int torsionType, int ti, int tj, int tk, int tl)
{
    // The inner types decide the direction and the outer ones break a tie: 5, 2, 1, 6 has (1, 6) <
    // (2, 5) and is sought as 6, 1, 2, 5.
    if (std::tie(tk, tl) < std::tie(tj, ti))
        return lookUp(parameters.torsionIndex, parameters.torsions, torsionType, tl, tk, tj, ti);
    return lookUp(parameters.torsionIndex, parameters.torsions, torsionType, ti, tj, tk, tl);
}

std::array<int, 5> canonicalLinearTorsion(std::array<int, 5> types)
{
    if (std::tie(types[3], types[4]) < std::tie(types[1], types[0]))
        std::ranges::reverse(types);
    return types;
}

const LinearTorsionRow* lTorMatch(const MmffParameters& parameters, int t1, int t2, int t3, int t4, int t5)
{
    const std::array<int, 5> types = canonicalLinearTorsion({t1, t2, t3, t4, t5});
    const auto fits = [](int wanted, int type) { return wanted == 0 || wanted == type; };
    // The last fitting row wins. The centre, which reversal leaves in place, has its own test
    // because `fits` would take a 0 there for a wildcard.
    for (const LinearTorsionRow& row : std::views::reverse(parameters.linearTorsions))
        if (row.types[2] == t3 && std::ranges::equal(row.types, types, fits))
            return &row;
    return nullptr;
}

} // namespace zq
