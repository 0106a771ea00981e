#include "mechanics3/typing/kekule_charge.hpp"

#include "mechanics3/typing/element_classes.hpp"

#include <zqmin/records/flags.hpp>

#include <cstddef>

namespace zq {
namespace {

/// Bond orders are counted in halves, so that an aromatic bond is a whole number of them.
struct Valence {
    int halves, bondCount;

    /// Half a charge for each half order beyond `order`, up to a whole charge either way.
    double chargeAbout(int order) const
    {
        const int excess = halves - 2 * order;
        return excess >= -2 && excess <= 2 ? 0.5 * excess : 0;
    }
};

double carbonCharge(Valence valence, int aromatics)
{
    const bool onlyAromatic = aromatics == valence.bondCount;
    return onlyAromatic && isOneOf(aromatics, 2, 3) ? 0 : valence.chargeAbout(4);
}

double chalcogenCharge(int z, Valence valence, const BondCounts& bonds)
{
    if (valence.halves <= 6)
        return bonds.aromatics == 2 ? 0 : valence.chargeAbout(2);
    if (z == element::O)
        return valence.halves >= 8 ? 1 : 0;
    if (valence.halves == 8)
        return bonds.singles == 2 ? 0 : 2;
    return valence.halves == 9 && bonds.aromatics == 3 ? 0.5 : 0;
}

/// The count that a bond of each type adds to; none for the link of a ligand point.
constexpr auto countOfType = [] {
    EnumArray<BondType, int BondCounts::*, code(BondType::TransitionState) + 1> counts{};
    counts[BondType::Single] = &BondCounts::singles;
    counts[BondType::Double] = &BondCounts::doubles;
    counts[BondType::Triple] = &BondCounts::triples;
    counts[BondType::Quadruple] = &BondCounts::quadruples;
    counts[BondType::Aromatic] = &BondCounts::aromatics;
    counts[BondType::TransitionState] = &BondCounts::twoAndAHalf;
    return counts;
}();

} // namespace

BondCounts countBonds(int atom, std::span<const int> elements, const BondTable& bonds)
{
    BondCounts counts;
    for (const auto [other, type] : bonds.neighbours(atom)) {
        const auto kind = static_cast<std::size_t>(code(type));
        if (elements[other] != element::dummy && kind < countOfType.size() && countOfType[type])
            ++(counts.*countOfType[type]);
    }
    return counts;
}

double kekuleCharge(int z, const BondCounts& bonds)
{
    using namespace element;
    const auto [singles, aromatics, doubles, twoAndAHalf, triples, quadruples, others] = bonds;
    const Valence valence{2 * singles + 3 * aromatics + 4 * doubles + 5 * twoAndAHalf + 6 * triples +
                              8 * quadruples + 2 * others,
                          singles + aromatics + doubles + twoAndAHalf + triples + quadruples + others};
    switch (z) {
    case C:
        return carbonCharge(valence, aromatics);
    case N:
        return valence.chargeAbout(3);
    case P:
        return valence.halves == 12 && valence.bondCount == 4 ? -1 : valence.chargeAbout(3);
    case O:
    case S:
    case Se:
        return chalcogenCharge(z, valence, bonds);
    default:
        return 0;
    }
}

} // namespace zq
