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
    return 0;
}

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
        const SolvationParams& host = solute.params[neighbour.atom];
        return host.sigmaHX != 0 ? host.sigmaHX * cutoffSwitch(r, usualWidth, host.rBarHX) : Radial{};
    }
    const int otherZ = solute.elements[neighbour.atom];
    if (z == O && otherZ == O) {
        const Radial inner = -1 * cutoffSwitch(r, usualWidth, 2.75);
        return 0.15257 * compose(cutoffSwitch(inner.e, 0.4, -0.4), inner);
    }
    Radial sum;
    for (const PairRule& rule : pairRules)
        if (rule.element == z && rule.neighbour == otherZ)
            sum = sum + rule.coefficient * cutoffSwitch(r, rule.width, rule.middle);
    return sum;
}

/// A smooth count of the neighbours of one element.
double countOf(int z, double middle, Neighbours neighbours, const Solute& solute)
{
    double count = 0;
    for (const SolvationNeighbour& neighbour : neighbours)
        if (solute.elements[neighbour.atom] == z)
            count += cutoffSwitch(neighbour.toCentre.r, usualWidth, middle).e;
    return count;
}

/// Smooth counts of what else a carbon carries, among the centre's neighbours.
struct Substituents {
    double all = 0, oxygens = 0, byElectronegativity = 0;
};

Substituents substituentsOf(int carbon, Neighbours neighbours, const Solute& solute)
{
    Substituents counts;
    for (const SolvationNeighbour& neighbour : neighbours) {
        const int atom = neighbour.atom, z = solute.elements[atom];
        if (atom == carbon || bondToCarbon(z) == 0)
            continue;
        const double bond =
            cutoffSwitch(distance(solute.xyz[carbon], solute.xyz[atom]), usualWidth, bondToCarbon(z)).e;
        counts.all += bond;
        if (z == O)
            counts.oxygens += bond;
        if (const double divisor = solute.params[atom].halogenDivisor; divisor != 0)
            counts.byElectronegativity += bond / divisor;
    }
    return counts;
}

/// The sum of `measure` over the carbons that an atom of element `z` is bonded to.
template <class Measure>
double sumOverCarbons(int z, Neighbours neighbours, const Solute& solute, Measure measure)
{
    double sum = 0;
    for (const SolvationNeighbour& neighbour : neighbours)
        if (solute.elements[neighbour.atom] == C)
            if (const double bond = cutoffSwitch(neighbour.toCentre.r, usualWidth, bondToCarbon(z)).e;
                bond > 0)
                sum += bond * measure(substituentsOf(neighbour.atom, neighbours, solute));
    return sum;
}

/// The terms that the gradient treats as constant.
double environmentTension(int z, Neighbours neighbours, const Solute& solute)
{
    const auto overCarbons = [&](auto measure) { return sumOverCarbons(z, neighbours, solute, measure); };
    switch (z) {
    case C:
        return 0.07899 * square(countOf(N, bondToCarbon(N), neighbours, solute));
    case N:
        return -0.52966 * overCarbons([](Substituents s) { return s.oxygens; }) -
               0.06891 * std::pow(overCarbons([](Substituents s) { return square(s.all); }), 1.3);
    case S:
        return 0.09804 * countOf(S, 2.75, neighbours, solute);
    case Cl:
    case Br:
        return (z == Cl ? -0.22318 : -0.22005) *
               overCarbons([](Substituents s) { return s.byElectronegativity; });
    default:
        return 0;
    }
}

} // namespace

Radial cutoffSwitch(double r, double width, double middle)
{
    constexpr double largestExponent = 200;
    const double toEnd = width - r + middle;
    if (toEnd <= 0 || width > largestExponent * toEnd)
        return {};
    const double u = 1 / toEnd, rate = width * u * u;
    return std::exp(-width * u) * Radial{1, -rate, rate * (rate - 2 * u)};
}

double surfaceTension(int atom, std::span<SolvationNeighbour> neighbours, const Solute& solute)
{
    const int z = solute.elements[atom];
    double tension = solute.params[atom].sigma + environmentTension(z, neighbours, solute);
    for (SolvationNeighbour& neighbour : neighbours) {
        neighbour.tension = pairTension(z, neighbour, solute);
        tension += neighbour.tension.e;
    }
    return tension;
}

} // namespace zq
