/*
 * Picks the out-of-plane force constant for a centre with three neighbours by trying ever more
 * general atom types until a table row names them. chooseOutOfPlane walks the levels and scores
 * each match; matchOutOfPlane looks up one level through hashed keys, or scans the centre's rows
 * when the index cannot serve. Both ways must agree, so the index keeps the first of equal rows,
 * as the scan does. Index entries are places in the row lists, which must not be reordered once it
 * is built.
 */
#include "mechanics3/forcefield/mmff/out_of_plane.hpp"

#include "mechanics3/forcefield/mmff/builders.hpp"
#include "mechanics3/forcefield/mmff/elements.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"

#include <algorithm>

namespace zq {
namespace {

// Fits add 0, 2 or 3, so a step of 4 keeps the levels apart: level 0 scores 0 to 3, level 1 scores
// 4 to 7. The highest is 4 * 3 + 3 = 15, well under the score for no row.
constexpr int levelCount = 4, scorePerLevel = 4, scoreWithoutRow = 32767;

std::optional<OutOfPlaneFit> fitOf(const OutOfPlaneRow& row, const std::array<int, 3>& sortedTypes)
{
    if (row.outer == sortedTypes)
        return OutOfPlaneFit::Exact;
    const auto [named, second, third] = row.outer;
    if (second != 0 || third != 0)
        return std::nullopt;
    if (named == 0)
        return OutOfPlaneFit::CentreOnly;
    // The middle type is not tried: for types {1, 5, 37} a row {1, 0, 0} or {37, 0, 0} fits, but
    // {5, 0, 0} does not.
    if (named == sortedTypes.front() || named == sortedTypes.back())
        return OutOfPlaneFit::OneOuterType;
    return std::nullopt;
}

} // namespace

OutOfPlaneIndex::OutOfPlaneIndex(const RowTable<std::vector<OutOfPlaneRow>>& rows)
{
    RowTable<int> exactRows, oneOuterRows, centreOnlyRows;
    for (const auto& [centreKey, list] : rows) {
        const int centre = lastRowKeyNumber(centreKey);
        for (int place = 0; place < std::ssize(list); ++place) {
            const auto [i, k, l] = list[place].outer;
            if (!fitsRowKey(centre, i, k, l))
                continue;
            // Wildcard rows are entered here too, because a general level can turn the outer types
            // into zeros, and {0, 0, 0} then counts as an exact fit, as it does in fitOf.
            exactRows.try_emplace(rowKey(centre, i, k, l), place);
            if (k != 0 || l != 0)
                continue;
            if (i == 0)
                centreOnlyRows.try_emplace(rowKey(centre), place);
            else
                oneOuterRows.try_emplace(rowKey(centre, i), place);
        }
    }
    exact = RowIndex(exactRows);
    oneOuter = RowIndex(oneOuterRows);
    centreOnly = RowIndex(centreOnlyRows);
}

std::optional<OutOfPlaneMatch> scanOutOfPlaneRows(std::span<const OutOfPlaneRow> rows,
                                                  const std::array<int, 3>& sortedTypes)
{
    std::optional<OutOfPlaneMatch> best;
    for (const OutOfPlaneRow& row : rows) {
        const std::optional<OutOfPlaneFit> fit = fitOf(row, sortedTypes);
        if (!fit)
            continue;
        if (fit == OutOfPlaneFit::Exact)
            return OutOfPlaneMatch{&row, *fit};
        // The strict comparison leaves the earlier of two equally good rows in place.
        if (!best || *fit < best->fit)
            best = OutOfPlaneMatch{&row, *fit};
    }
    return best;
}

std::optional<OutOfPlaneMatch> matchOutOfPlane(const MmffParameters& parameters, int centre,
                                               const std::array<int, 3>& sortedTypes)
{
    const OutOfPlaneIndex& index = parameters.outOfPlaneIndex;
    const auto [low, middle, high] = sortedTypes;
    if (index.exact.empty() || !fitsRowKey(centre, low, middle, high)) {
        const auto* rows = findRow(parameters.outOfPlane, centre);
        return rows ? scanOutOfPlaneRows(*rows, sortedTypes) : std::nullopt;
    }
    // The index holds only rows of centres that have some, so the centre's list is sought only for a fit.
    const auto at = [&](const int* place, OutOfPlaneFit fit) {
        return OutOfPlaneMatch{&(*findRow(parameters.outOfPlane, centre))[*place], fit};
    };
    if (const int* place = index.exact.find(rowKey(centre, low, middle, high)))
        return at(place, OutOfPlaneFit::Exact);
    // A row that names the lowest or the highest type, whichever comes first.
    const int *withLow = index.oneOuter.find(rowKey(centre, low)),
              *withHigh = index.oneOuter.find(rowKey(centre, high));
    // The lower place is the row that stands first in the file, which is the one a scan would have
    // kept.
    if (withLow && withHigh)
        return at(*withLow < *withHigh ? withLow : withHigh, OutOfPlaneFit::OneOuterType);
    if (withLow || withHigh)
        return at(withLow ? withLow : withHigh, OutOfPlaneFit::OneOuterType);
    if (const int* place = index.centreOnly.find(rowKey(centre)))
        return at(place, OutOfPlaneFit::CentreOnly);
    return std::nullopt;
}

// An exact fit at any level beats a wildcard at an earlier one.
OutOfPlaneChoice chooseOutOfPlane(const MmffParameters& parameters, const FieldBuild& build,
                                  const OutOfPlane& term)
{
    const auto [i, centre, k, l] = term.atoms;
    const auto typeAt = [&](int atom, int level) {
        return level == 0 ? build.type(atom) : build.props(atom).defLevel[level - 1];
    };
    const int z = build.props(centre).anum;
    // Without a row, a heavy tetrel gets a small negative constant that grows with its atomic
    // number: z = 32 gives -0.001 * 22 = -0.022. Other centres get 0, hence no term.
    OutOfPlaneChoice best{isHeavyTetrel(z) ? -0.001 * (z - element::Ne) : 0, scoreWithoutRow};

    for (int level = 0; level < levelCount; ++level) {
        const std::array outer = ascending({typeAt(i, level), typeAt(k, level), typeAt(l, level)});
        // The centre goes no further than its first equivalent type, while the outer atoms go on
        // through three.
        const std::optional<OutOfPlaneMatch> match =
            matchOutOfPlane(parameters, typeAt(centre, std::min(level, 1)), outer);
        if (!match)
            continue;
        const OutOfPlaneChoice choice{match->row->koop[variantOf(build)],
                                      scorePerLevel * level + static_cast<int>(match->fit)};
        if (match->fit == OutOfPlaneFit::Exact)
            return choice;
        // Later levels score higher, so the first wildcard found stays: a 2 from level 0 is not
        // displaced by a 6 from level 1.
        if (choice.score < best.score)
            best = choice;
    }
    return best;
}

} // namespace zq
