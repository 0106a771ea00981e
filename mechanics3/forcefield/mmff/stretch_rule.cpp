/*
 * Estimates the length and force constant of a bond from its elements, the properties of its atom
 * types and its bond code. The length is the sum of adjusted radii, less a polar contraction and a
 * shortening for bond order, times a factor for special bonds. The force constant starts from a
 * reference row or, failing that, from Badger's rule at the unshortened length. It is then scaled
 * by the ratio of the reference length to the final one, so the length has to be set first.
 */
#include "mechanics3/forcefield/mmff/stretch_rule.hpp"

#include "mechanics3/forcefield/mmff/elements.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/mmff_types.hpp"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

struct BondEnd {
    int z;
    int type;
    const TypeProps& props;
};

struct RuleBond {
    BondEnd a, b;
    int order; ///< the bond's code; the terminal O and S of oxo anions are singly bonded however drawn

    bool has(bool (*family)(int)) const { return family(a.z) || family(b.z); }
    bool hasHydrogen() const { return a.z == element::H || b.z == element::H; }
};

RuleBond describe(const FieldBuild& build, const Stretch& stretch, BondType bond)
{
    const auto end = [&](int atom) {
        return BondEnd{build.element(atom), build.type(atom), build.props(atom)};
    };
    const auto isOxoAnionEnd = [&](int atom) {
        return isOneOf(build.type(atom), mmff::SharedOxideO, mmff::TerminalS);
    };
    const auto [a, b] = stretch.atoms;
    // An oxo-anion end overrides the code altogether, so even a negative code becomes 1 and none
    // of the special-bond steps apply.
    return {end(a), end(b), isOxoAnionEnd(a) || isOxoAnionEnd(b) ? 1 : code(bond)};
}

double radiusOf(const BondEnd& end)
{
    const bool bridgingHydrogen = end.z == element::H && end.props.crd > 1;
    const bool hypervalent = end.z <= 18 && end.props.xClass >= coordination::bipyramidal;
    return mmffCovalentRadius(end.z) * (bridgingHydrogen ? 1.2 : 1) * (hypervalent ? 1.04 : 1);
}

/// Halgren's bond order: 1 to 3 as usual, 4 and 5 for stronger and weaker delocalised bonds.
int formalOrder(const RuleBond& bond)
{
    const TypeProps &a = bond.a.props, &b = bond.b.props;
    if (a.arom == 1 && b.arom == 1 && bond.order != 1)
        return a.pilp || b.pilp ? 5 : 4;
    // Two atoms with mltb 1 give order 4, and 1 with 2 gives 5. A 0 on either side fails the test
    // and leaves the bond's own code to decide.
    if (std::min(a.mltb, b.mltb) == 1 && std::max(a.mltb, b.mltb) <= 2)
        return a.mltb == b.mltb ? 4 : 5;
    return bond.order >= 0 ? bond.order : 1;
}

/// By how much multiple bonding and hybridisation shorten the sum of the radii.
double shortening(const RuleBond& bond)
{
    constexpr double perAtomByOrder[] = {0, 0, 0.1, 0.17, 0.075, 0.04};
    const int order = formalOrder(bond);
    // The table is per atom, so the bond loses twice the entry: 0.2 for order 2, 0.34 for order 3.
    if (order != 1)
        return order < std::ssize(perAtomByOrder) ? 2 * perAtomByOrder[order] : 0;
    // A single bond is shortened only if both atoms have a nonzero mltb: 2 and 3 give 0.03 + 0.08
    // = 0.11.
    if (!bond.a.props.mltb || !bond.b.props.mltb || bond.order <= 0)
        return 0;
    const auto ofHybrid = [](int mltb) { return mltb == 3 ? 0.08 : mltb == 1 || mltb == 2 ? 0.03 : 0; };
    return ofHybrid(bond.a.props.mltb) + ofHybrid(bond.b.props.mltb);
}

double polarContraction(const RuleBond& bond)
{
    const double polarity =
        std::pow(std::abs(mmffElectronegativity(bond.a.z) - mmffElectronegativity(bond.b.z)), 1.4);
    // The result is subtracted from the radii, so with a metal and equal electronegativities the
    // negative constant lengthens the bond by 0.008.
    if (bond.has(isMetal))
        return -0.008 + (bond.has(isHalogen) ? 0.08 : 0.01) * polarity;
    return 0.008 + (bond.has(isNobel) ? 0.04 : bond.hasHydrogen() ? 0.05 : 0.085) * polarity;
}

/// Bridging and eta bonds are longer than their radii say.
double specialLengthening(const RuleBond& bond)
{
    // Codes -1 to -3 lengthen by 2 percent, and ordinary codes not at all; only codes below -3
    // reach the larger factors.
    if (bond.order >= -3)
        return bond.order < 0 ? 1.02 : 1;
    return bond.hasHydrogen() ? 1.6 : 1.1;
}

/// The length d of Badger's rule, k = 1.86 / (r - d)^3 (J. Chem. Phys. 3, 710).
double badgerDistance(int z1, int z2)
{
    constexpr double BadgerD[7][7] = {
        {0.025, 0.3, 0.38, 0.49, 0.51, 0.25, 0.25},
        {0, 0.68, 0.74, 0.85, 0.68, 0.97, 0.97},
        {0, 0, 1.18, 1.02, 1.28, 0.84, 0.84},
        {0, 0, 0, 1.41, 0.86, 1.14, 1.14},
        {0, 0, 0, 0, 1.62, 1.25, 1.25},
        {0, 0, 0, 0, 0, 1.25, 1.25},
        {0, 0, 0, 0, 0, 0, 1.25},
    };
    constexpr double BadgerTD[2][4] = {{0.15, 0.62, 0.97, 0.97}, {1.14, 1.17, 1.17, 1.17}};
    // Sorting by atomic number puts the lower periodic row first, so only the filled upper
    // triangle of BadgerD is read.
    const auto [lighter, heavier] = std::minmax(z1, z2);
    const int metalRow = TranRow(heavier);
    if (metalRow > 0 && PTrow(lighter) <= 1)
        return BadgerTD[PTrow(lighter)][metalRow - 1];
    return BadgerD[PTrow(lighter)][PTrow(heavier)];
}

} // namespace

StretchSource applyStretchRule(const MmffParameters& parameters, const FieldBuild& build, BondType type,
                               Stretch& stretch)
{
    const RuleBond bond = describe(build, stretch, type);
    const double singleLength = radiusOf(bond.a) + radiusOf(bond.b) - polarContraction(bond);
    stretch.r0 = (singleLength - shortening(bond)) * specialLengthening(bond);

    StretchSource source{bond.order < 0 ? "*3" : bond.has(isMetal) || bond.has(isNobel) ? "*u" : "* "};
    BondRow reference{.r0 = singleLength};
    const auto [lighter, heavier] = std::minmax(bond.a.z, bond.b.z);
    if (const BondRow* row = findRow(parameters.referenceBonds, lighter, heavier)) {
        reference = *row;
    } else if (bond.order != 0 && lighter > 0 && bond.a.type > 0 && bond.b.type > 0) {
        // For a length of 1.5 and a d of 0.68 this gives 1.86 / 0.82^3, about 3.37.
        reference.kb = 1.86 / std::pow(singleLength - badgerDistance(lighter, heavier), 3);
        source.suffix = "+";
    } else {
        // No reference is left here, so kb stays 0 and the stretch gets a force constant of 0.
        source.suffix = "+l";
    }
    const int multiplicity = bond.order >= 2 && bond.order <= 4 ? bond.order : 1;
    // A bond shorter than its reference becomes stiffer: order 2, a reference length of 1.5 and a
    // final length of 1.3 multiply kb by 2 * (1.5 / 1.3)^6, about 4.7.
    stretch.k = reference.kb == 0 ? 0 : multiplicity * reference.kb * std::pow(reference.r0 / stretch.r0, 6);
    return source;
}

} // namespace zq
