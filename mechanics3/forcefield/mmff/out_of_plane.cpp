#include "mechanics3/forcefield/mmff/out_of_plane.hpp"

#include "mechanics3/forcefield/mmff/builders.hpp"
#include "mechanics3/forcefield/mmff/elements.hpp"

#include <algorithm>
#include <optional>

namespace zq {
namespace {

/// What a row's fit adds to its score.
enum class Fit { Exact = 0, OneOuterType = 2, CentreOnly = 3 };

constexpr int levelCount = 4, scorePerLevel = 4, scoreWithoutRow = 32767;

std::optional<Fit> fitOf(const OutOfPlaneRow& row, const std::array<int, 3>& sortedTypes)
{
    if (row.outer == sortedTypes)
        return Fit::Exact;
    const auto [named, second, third] = row.outer;
    if (second != 0 || third != 0)
        return std::nullopt;
    if (named == 0)
        return Fit::CentreOnly;
    if (named == sortedTypes.front() || named == sortedTypes.back())
        return Fit::OneOuterType;
    return std::nullopt;
}

} // namespace

// An exact fit at any level beats a wildcard at an earlier one.
OutOfPlaneChoice chooseOutOfPlane(const MmffParameters& parameters, const FieldBuild& build,
                                  const OutOfPlane& term)
{
    const auto [i, centre, k, l] = term.atoms;
    const auto typeAt = [&](int atom, int level) {
        return level == 0 ? build.type(atom) : build.props(atom).defLevel[level - 1];
    };
    const int z = build.props(centre).anum;
    OutOfPlaneChoice best{isHeavyTetrel(z) ? -0.001 * (z - element::Ne) : 0, scoreWithoutRow};

    for (int level = 0; level < levelCount; ++level) {
        const auto* rows = findRow(parameters.outOfPlane, typeAt(centre, std::min(level, 1)));
        if (!rows)
            continue;
        std::array outer{typeAt(i, level), typeAt(k, level), typeAt(l, level)};
        std::ranges::sort(outer);
        for (const OutOfPlaneRow& row : *rows) {
            const std::optional<Fit> fit = fitOf(row, outer);
            if (!fit)
                continue;
            const OutOfPlaneChoice choice{row.koop[variantOf(build)],
                                          scorePerLevel * level + static_cast<int>(*fit)};
            if (fit == Fit::Exact)
                return choice;
            if (choice.score < best.score)
                best = choice;
        }
    }
    return best;
}

} // namespace zq
