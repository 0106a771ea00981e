/*
 * Works out the surface tension of one centre atom from the elements and distances around it, with
 * its derivatives. A call first sets each neighbour's `tension` afresh, to the terms in that one
 * distance or to zero, and then adds the slopes of the terms that mix several distances. Slopes by
 * a distance from the centre go to `tension.d1`, those by a distance between two neighbours to
 * `pairSlopes`. Apart from the constant `sigma`, the terms are built from `cutoffSwitch`, which
 * gives value and derivatives together. No state is kept here: the caller's neighbour list and
 * slope vector carry the results.
 */
#include "mechanics3/energy/sm5_tensions.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "mechanics3/energy/term_sum.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <cmath>
#include <utility>

namespace zq {
namespace {

using namespace element;
using Neighbours = std::span<const SolvationNeighbour>;

constexpr double usualWidth = 0.3; ///< A

/// The middle of the switch that tells whether an atom is bonded to a carbon; 0 for an element without one.
constexpr double bondToCarbon(int z)
{
    constexpr std::pair<int, double> middles[] = {{H, 1.55}, {C, 1.84}, {N, 1.84}, {O, 1.84}, {F, 1.84},
                                                  {S, 2.2},  {Cl, 2.1}, {Br, 2.3}, {I, 2.6}};
    for (auto [which, middle] : middles)
        if (which == z)
            return middle;
    // The zero also marks an element that is not counted as a substituent, which `mayBondToCarbon`
    // tests; phosphorus, for one, gets it.
    return 0;
}

// A rule is one-way: `element` is the centre whose tension changes. {O, C} acts on an oxygen near
// a carbon and leaves the carbon's own tension alone.
struct PairRule {
    int element, neighbour;
    double coefficient, width, middle;
};

constexpr PairRule pairRules[] = {
    {C, C, -0.08471, usualWidth, 1.84},
    {C, C, -0.05091, 0.07, 1.27}, // triple bonds
    {O, C, 0.17164, 0.1, 1.33},   // carbonyl groups
    {O, N, 0.36349, usualWidth, 1.5},
};

/// The terms in one distance that have derivatives.
Radial pairTension(int z, const SolvationNeighbour& neighbour, const Solute& solute)
{
    const double r = neighbour.toCentre.r;
    if (z == H) {
        // For a hydrogen the coefficient and the middle belong to the neighbour, not to the
        // hydrogen; a zero `sigmaHX` means that the neighbour has no such term.
        const SolvationParams& host = solute.params[neighbour.atom];
        return host.sigmaHX != 0 ? host.sigmaHX * cutoffSwitch(r, usualWidth, host.rBarHX) : Radial{};
    }
    const int otherZ = solute.elements[neighbour.atom];
    if (z == O && otherZ == O) {
        // A switch within a switch. With s the inner value, the outer one sees -s and has 0.4 + s
        // - 0.4 = s left to its end, so the term is 0.15257 exp(-0.4 / s) and vanishes with s. At
        // 2.75 A, s = 0.368 and the term is about 0.051.
        const Radial inner = -1 * cutoffSwitch(r, usualWidth, 2.75);
        return 0.15257 * compose(cutoffSwitch(inner.e, 0.4, -0.4), inner);
    }
    Radial sum;
    // All matching rules add up, so the loop must not stop at the first. Two carbons at 1.54 A get
    // only the wide rule, -0.08471 * 0.607 = -0.051, as the narrow one ends at 1.34 A; at 1.20 A
    // both act, for about -0.093.
    for (const PairRule& rule : pairRules)
        if (rule.element == z && rule.neighbour == otherZ)
            sum = sum + rule.coefficient * cutoffSwitch(r, rule.width, rule.middle);
    return sum;
}

using Environment = std::span<SolvationNeighbour>;

/// A smooth count of the neighbours of one element, times `coefficient`, whose slopes go to the neighbours.
double countOf(int z, double middle, double coefficient, Environment neighbours, const Solute& solute)
{
    double count = 0;
    for (const SolvationNeighbour& neighbour : neighbours)
        if (solute.elements[neighbour.atom] == z)
            count += cutoffSwitch(neighbour.toCentre.r, usualWidth, middle).e;
    return coefficient * count;
}

// `weight` is the derivative of the tension by the count, so a caller that squares its count must
// put the factor 2 * count into it. Only `d1` changes: `e` and `d2` stay those of the pair terms.
void addCountSlopes(int z, double middle, double weight, Environment neighbours, const Solute& solute)
{
    for (SolvationNeighbour& neighbour : neighbours)
        if (solute.elements[neighbour.atom] == z)
            neighbour.tension.d1 += weight * cutoffSwitch(neighbour.toCentre.r, usualWidth, middle).d1;
}

/// Smooth counts of what else a carbon carries, among the centre's neighbours.
struct Substituents {
    double all = 0, oxygens = 0, byElectronegativity = 0;
};

// Takes the distance from `solute.xyz`, whereas the centre's own distances come from `toCentre`.
// The two must describe the same geometry, so whoever moves an atom has to update both.
Radial bondSwitch(int carbon, int atom, const Solute& solute)
{
    return cutoffSwitch(distance(solute.xyz[carbon], solute.xyz[atom]), usualWidth,
                        bondToCarbon(solute.elements[atom]));
}

// The carbon must be left out, since at distance zero its switch would be near 1 and it would
// count as its own substituent.
bool mayBondToCarbon(int carbon, int atom, const Solute& solute)
{
    return atom != carbon && bondToCarbon(solute.elements[atom]) != 0;
}

// Searches the centre's list, not a list of the carbon's own, so a substituent that is no
// neighbour of the centre goes uncounted. The counts are fractional, each bond adding its switch
// value.
Substituents substituentsOf(int carbon, Neighbours neighbours, const Solute& solute)
{
    Substituents counts;
    for (const SolvationNeighbour& neighbour : neighbours) {
        const int atom = neighbour.atom;
        if (!mayBondToCarbon(carbon, atom, solute))
            continue;
        const double bond = bondSwitch(carbon, atom, solute).e;
        counts.all += bond;
        if (solute.elements[atom] == O)
            counts.oxygens += bond;
        // A zero divisor means that the atom has no part in this count; `halogenTension` makes the
        // same test for the slope, and the two must agree.
        if (const double divisor = solute.params[atom].halogenDivisor; divisor != 0)
            counts.byElectronegativity += bond / divisor;
    }
    return counts;
}

/// The tension of an atom of element `z` that depends on what its carbons carry: the sum over them of their
/// bond switch X times `measure` of their substituents. `addSlopes` passes on its derivatives, given those by
/// X and by the switch of one substituent's bond to the carbon.
struct CarbonSum {
    int z;
    Environment neighbours;
    const Solute& solute;

    // Carbons whose switch is zero are passed over before the search for their substituents, which
    // goes through the whole list again.
    template <class Measure>
    double sum(Measure measure) const
    {
        double total = 0;
        for (const SolvationNeighbour& neighbour : neighbours)
            if (solute.elements[neighbour.atom] == C)
                if (const double bond = cutoffSwitch(neighbour.toCentre.r, usualWidth, bondToCarbon(z)).e;
                    bond > 0)
                    total += bond * measure(substituentsOf(neighbour.atom, neighbours, solute));
        return total;
    }

    // The product rule on X times the measure: the change of X goes to the carbon's distance from
    // the centre, the change of each substituent's switch to the distance between carbon and
    // substituent. It adds to `tension.d1`, which must therefore have been set before.
    template <class BySwitch, class BySubstituent>
    void addSlopes(BySwitch bySwitch, BySubstituent bySubstituent, std::vector<NeighbourPairSlope>& out) const
    {
        for (int k = 0; k < std::ssize(neighbours); ++k) {
            SolvationNeighbour& carbon = neighbours[k];
            if (solute.elements[carbon.atom] != C)
                continue;
            const Radial bond = cutoffSwitch(carbon.toCentre.r, usualWidth, bondToCarbon(z));
            if (bond.e <= 0)
                continue;
            const Substituents counts = substituentsOf(carbon.atom, neighbours, solute);
            carbon.tension.d1 += bySwitch(counts) * bond.d1;
            for (int m = 0; m < std::ssize(neighbours); ++m) {
                const int atom = neighbours[m].atom;
                if (!mayBondToCarbon(carbon.atom, atom, solute))
                    continue;
                // Two carbons bonded to each other can enter twice, as (k, m) and (m, k), each
                // with its own slope. Readers of the list must add the entries up, not replace one
                // by the other.
                if (const double slope =
                        bond.e * bySubstituent(counts, atom) * bondSwitch(carbon.atom, atom, solute).d1;
                    slope != 0)
                    out.push_back({k, m, slope});
            }
        }
    }
};

constexpr double oxygenOnCarbon = -0.52966, crowdedNitrogen = -0.06891, crowding = 1.3;

double nitrogenTension(const CarbonSum& carbons, std::vector<NeighbourPairSlope>& pairSlopes)
{
    const double crowdSum = carbons.sum([](Substituents s) { return square(s.all); });
    // The power 1.3 is taken of the sum over all carbons, not carbon by carbon, so the sum must be
    // complete before any slope is known. For a sum of 2 the crowding term is -0.06891 * 2^1.3 =
    // -0.170, and `byCrowd`, its derivative by the sum, is -0.06891 * 1.3 * 2^0.3 = -0.110.
    const double tension = oxygenOnCarbon * carbons.sum([](Substituents s) { return s.oxygens; }) +
                           crowdedNitrogen * std::pow(crowdSum, crowding);
    const double byCrowd = crowdSum > 0 ? crowdedNitrogen * crowding * std::pow(crowdSum, crowding - 1) : 0;
    const Solute& solute = carbons.solute;
    carbons.addSlopes([&](Substituents s) { return oxygenOnCarbon * s.oxygens + byCrowd * square(s.all); },
                      [&](Substituents s, int atom) {
                          // An oxygen counts both as an oxygen and among all substituents, so its
                          // switch has both slopes.
                          return (solute.elements[atom] == O ? oxygenOnCarbon : 0) + byCrowd * 2 * s.all;
                      },
                      pairSlopes);
    return tension;
}

double halogenTension(int z, const CarbonSum& carbons, std::vector<NeighbourPairSlope>& pairSlopes)
{
    // Anything but chlorine gets the second weight, so this is to be called for chlorine and
    // bromine alone.
    const double weight = z == Cl ? -0.22318 : -0.22005;
    const Solute& solute = carbons.solute;
    carbons.addSlopes([&](Substituents s) { return weight * s.byElectronegativity; },
                      [&](Substituents, int atom) {
                          const double divisor = solute.params[atom].halogenDivisor;
                          return divisor != 0 ? weight / divisor : 0;
                      },
                      pairSlopes);
    return weight * carbons.sum([](Substituents s) { return s.byElectronegativity; });
}

/// The terms that depend on more than one distance, or on a sum of distances' switches.
double environmentTerms(int z, Environment neighbours, const Solute& solute,
                        std::vector<NeighbourPairSlope>& pairSlopes)
{
    const CarbonSum carbons{z, neighbours, solute};
    switch (z) {
    case C: {
        constexpr double aminoCarbon = 0.07899;
        // Two nitrogens at 1.45 A have switches of 0.647 each: the count is 1.295, the tension
        // 0.07899 * 1.295^2 = 0.132, and the weight of the slopes 2 * 0.07899 * 1.295 = 0.205.
        const double count = countOf(N, bondToCarbon(N), 1, neighbours, solute);
        addCountSlopes(N, bondToCarbon(N), 2 * aminoCarbon * count, neighbours, solute);
        return aminoCarbon * square(count);
    }
    case N:
        return nitrogenTension(carbons, pairSlopes);
    case S: {
        constexpr double disulfide = 0.09804, middle = 2.75;
        addCountSlopes(S, middle, disulfide, neighbours, solute);
        return countOf(S, middle, disulfide, neighbours, solute);
    }
    case Cl:
    case Br:
        return halogenTension(z, carbons, pairSlopes);
    default:
        return 0;
    }
}

} // namespace

Radial cutoffSwitch(double r, double width, double middle)
{
    constexpr double largestExponent = 200;
    const double toEnd = width - r + middle;
    // The second test gives zero once the exponent would pass 200, before the reciprocal and its
    // powers grow huge near the end of the switch. At `middle` the exponent is 1, hence the 1/e.
    if (toEnd <= 0 || width > largestExponent * toEnd)
        return {};
    // As u = 1 / toEnd grows by u^2 per unit of r, the exponential's first derivative is -width
    // u^2 times itself, and the second follows from the product rule.
    const double u = 1 / toEnd, rate = width * u * u;
    return std::exp(-width * u) * Radial{1, -rate, rate * (rate - 2 * u)};
}

double environmentTension(int atom, std::span<SolvationNeighbour> neighbours, const Solute& solute,
                          std::vector<NeighbourPairSlope>& pairSlopes)
{
    pairSlopes.clear();
    for (SolvationNeighbour& neighbour : neighbours)
        neighbour.tension = {};
    return environmentTerms(solute.elements[atom], neighbours, solute, pairSlopes);
}

bool hasEnvironmentTerms(int z)
{
    // Must name the same elements as the cases of `environmentTerms`: the Hessian code asks here
    // first and skips the curvature of an element that is missing.
    return z == C || z == N || z == S || z == Cl || z == Br;
}

double surfaceTension(int atom, std::span<SolvationNeighbour> neighbours, const Solute& solute,
                      std::vector<NeighbourPairSlope>& pairSlopes)
{
    const int z = solute.elements[atom];
    pairSlopes.clear();
    // Assigned rather than added, which clears what an earlier call left; the environment terms
    // then add their slopes on top, so this has to come first.
    for (SolvationNeighbour& neighbour : neighbours)
        neighbour.tension = pairTension(z, neighbour, solute);
    double tension = solute.params[atom].sigma + environmentTerms(z, neighbours, solute, pairSlopes);
    // The neighbours' `e` still hold the pair terms alone, because the environment terms touch
    // only `d1`; nothing is counted twice.
    for (const SolvationNeighbour& neighbour : neighbours)
        tension += neighbour.tension.e;
    return tension;
}

} // namespace zq
