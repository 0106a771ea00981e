/*
 * Estimates a torsion's barrier from the properties of its two central atoms. torsionByRule
 * gathers them into one CentralBond, canTwist decides whether there is a torsion at all, and
 * barrierOf takes the first rule that fits, so the order of its tests is part of the result. The
 * outer atoms can only rule a torsion out; they never change the letter or the height. The field's
 * stretches and linear bends are read here and must be in place first.
 */
#include "mechanics3/forcefield/mmff/torsion_rules.hpp"

#include "mechanics3/forcefield/mmff/elements.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace zq;

namespace zq {
namespace {

/// The element's V, from which threefold barriers are made.
double threefoldFactor(int z)
{
    constexpr struct {
        int element;
        double v;
    } XV[] = {{6, 2.12},  {7, 1.5},  {8, 0.2},  {14, 1.22}, {15, 2.4},
              {16, 0.48}, {34, 0.6}, {52, 0.6}, {84, 0.6}};
    for (const auto& row : XV)
        if (row.element == z)
            return row.v;
    return 1.2;
}

struct CentralBond {
    const TypeProps &j, &k;
    int tj, tk;
    int index;
    BondType type;

    bool hasType(int atomType) const { return tj == atomType || tk == atomType; }
    bool hasClass(int xClass) const { return j.xClass == xClass || k.xClass == xClass; }

    /// `piOrder` is the bond's share of a full pi bond.
    TorsionBarrier twofold(char rule, double piOrder) const
    {
        return {rule, 2, 6 * piOrder * std::sqrt(getU(j.anum) * getU(k.anum))};
    }

    /// One barrier, divided among all the torsions about the bond.
    TorsionBarrier shared(char rule, int fold = 3) const
    {
        // Two carbons of crd 4 share 2.12 among 3 * 3 = 9 torsions, about 0.24 each. The floor of
        // 1 keeps a crd of 1 from making the divisor zero.
        const int torsions = std::max(j.crd - 1, 1) * std::max(k.crd - 1, 1);
        return {rule, fold, std::sqrt(threefoldFactor(j.anum) * threefoldFactor(k.anum)) / torsions};
    }
};

bool isLinearBend(const BondedTerms& terms, int a, int centre, int b)
{
    // Whole arrays are compared, with the lower end first, so 7-3-5 is looked up as 5-3-7.
    const std::array atoms{std::min(a, b), centre, std::max(a, b)};
    return std::ranges::find(terms.linearBends, atoms, &Bend::atoms) != terms.linearBends.end();
}

bool canTwist(const FieldBuild& build, const ChainAtoms& chain, const CentralBond& bond)
{
    const auto [i, j, k, l] = chain.atoms;
    if (!isCovalent(build.bond(i, j)) || !isCovalent(bond.type) || !isCovalent(build.bond(k, l)))
        return false;
    if (bond.j.lin == 1 || bond.k.lin == 1 || isLinearBend(build.ff.terms, i, j, k) ||
        isLinearBend(build.ff.terms, j, k, l))
        return false;
    const bool regular = std::ranges::all_of(chain.atoms, [&](int atom) { return build.type(atom) > 0; }) &&
                         !bond.hasClass(coordination::undefined);
    // An aromatic central atom lets the torsion through even if some atom has no positive type or
    // a central class is undefined.
    return regular || bond.j.arom || bond.k.arom;
}

double aromaticPiOrder(const TypeProps& j, const TypeProps& k)
{
    // Valences 3 and 4 together halve the order: with a lone pair that makes 0.3 * 0.5 = 0.15,
    // while two atoms of valence 4 without one keep 0.5.
    const bool unlikeValences = std::min(j.val, k.val) == 3 && std::max(j.val, k.val) == 4;
    return (j.pilp || k.pilp ? 0.3 : 0.5) * (unlikeValences ? 0.5 : 1);
}

/// Next to a tetrahedral atom, such an atom turns freely.
bool isUnsaturated(const TypeProps& atom)
{
    if (atom.crd == 3)
        return atom.val == 4 || atom.val == 34 || atom.mltb;
    return atom.crd == 2 && (atom.val == 3 || atom.mltb);
}

bool isConjugated(const TypeProps& j, const TypeProps& k)
{
    return (j.mltb && (k.mltb || k.pilp)) || (j.pilp && k.mltb);
}

/// Of a conjugated single bond with at most one lone pair.
double conjugatedPiOrder(const TypeProps& j, const TypeProps& k)
{
    const TypeProps& donor = j.pilp ? j : k;
    const TypeProps& acceptor = j.pilp ? k : j;
    // For a pair that isConjugated accepts, this fails only when neither atom has a lone pair, and
    // then both are multiply bonded.
    if (donor.pilp && acceptor.mltb) {
        if (donor.mltb == 1)
            return 0.5;
        const auto inSecondPeriod = [](const TypeProps& atom) { return atom.anum >= 3 && atom.anum <= 9; };
        return inSecondPeriod(j) && inSecondPeriod(k) ? 0.3 : 0.15;
    }
    const bool bothCarbon = j.anum == element::C && k.anum == element::C;
    return (j.mltb == 1 || k.mltb == 1) && !bothCarbon ? 0.4 : 0.15;
}

/// Neither atom has four neighbours or more.
std::optional<TorsionBarrier> lowCoordinationBarrier(const CentralBond& bond)
{
    constexpr int fullPiType = 141;
    const TypeProps &j = bond.j, &k = bond.k;
    if ((bond.index == 1 || bond.type == BondType::Single) && isConjugated(j, k)) {
        // Two lone pairs leave no torsion, which also keeps conjugatedPiOrder to pairs with one
        // donor at most.
        if (j.pilp == 1 && k.pilp == 1)
            return std::nullopt;
        return bond.twofold('g', conjugatedPiOrder(j, k));
    }
    if (bond.hasType(fullPiType))
        return bond.twofold('i', 1);

    const auto w = [](int z) { return z == element::S ? 8.0 : z == element::O ? 2.0 : 0.0; };
    if (const double chalcogens = w(j.anum) * w(k.anum); chalcogens > 0)
        return TorsionBarrier{'h', 3, -std::sqrt(chalcogens)};
    return bond.shared('h');
}

std::optional<TorsionBarrier> barrierOf(const CentralBond& bond)
{
    constexpr int freelyTurningType = 158;
    const TypeProps &j = bond.j, &k = bond.k;
    // The double-bond rule is for a double bond: a single bond of index 0 between multiply bonded atoms
    // (aryl-carboxylate, C-N=O, C-NO2) is a conjugated single bond. A ring bond made aromatic next to an
    // atom that has no aromatic type (the oxygen of a pyrylium ring) is an aromatic bond.
    const bool multiplyBonded = j.mltb && k.mltb;
    if (bond.index == 0 &&
        ((j.arom == 1 && k.arom == 1) || (bond.type == BondType::Aromatic && multiplyBonded)))
        return bond.twofold('b', aromaticPiOrder(j, k));
    // With a U of 2 at both ends, mltb 2 and 2 give 6 * 1 * 2 = 12 kcal/mol, and 2 beside another
    // value gives 4.8.
    if (bond.index == 0 && bond.type == BondType::Double && multiplyBonded && (j.mltb == 2 || k.mltb == 2))
        return bond.twofold('c', j.mltb == k.mltb ? 1 : 0.4);

    const int mostNeighbours = std::max(j.crd, k.crd);
    if (mostNeighbours == 4) {
        // An atom of crd 4 never counts as unsaturated, so in effect this tests the other end.
        // Below, e and f differ only in which end has the four neighbours; the height is the same.
        if (isUnsaturated(j) || isUnsaturated(k))
            return std::nullopt;
        return bond.shared(j.crd == k.crd ? 'd' : j.crd == 4 ? 'e' : 'f');
    }
    // The class tests matter only when both crd are below 4, since 4 has returned above.
    if (mostNeighbours > 4 || bond.hasClass(coordination::bipyramidal) ||
        bond.hasClass(coordination::octahedral))
        return bond.hasType(freelyTurningType) ? std::nullopt : std::optional(bond.shared('x', 4));
    return lowCoordinationBarrier(bond);
}

} // namespace

std::optional<TorsionBarrier> torsionByRule(const FieldBuild& build, const ChainAtoms& chain)
{
    const int j = chain.atoms[1], k = chain.atoms[2];
    // Needs a real central stretch, as noStretch is no position in the list. The torsion builder's
    // allene chains, which have none, do not come here.
    const int index = build.ff.terms.stretches[chain.stretches[1]].bondTypeIndex;
    const CentralBond bond{build.props(j), build.props(k), build.type(j),
                           build.type(k),  index,          build.bond(j, k)};
    return canTwist(build, chain, bond) ? barrierOf(bond) : std::nullopt;
}

} // namespace zq

double getU(int z)
{
    // Heavy tetrels also lie beyond neon, so they are tested first; otherwise they would get 1.25.
    return isHeavyTetrel(z) ? 0.5 : z > element::Ne ? 1.25 : 2.0;
}

double* initTorZer(int count)
{
    // A negative count is taken as 0 and still asks for one element. The cast comes before the +
    // 1, so the largest int does not overflow.
    return static_cast<double*>(
        std::calloc(static_cast<std::size_t>(std::max(count, 0)) + 1, sizeof(double)));
}

namespace zq {

} // namespace zq
