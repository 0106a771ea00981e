/*
 * Turns a molecule's bond list into neighbour lists and derives ring membership, local shape and
 * ideal bond lengths from them. The constructor fills the plain links first, because its ring
 * search walks them. After that the object does not change, and shapes and lengths are worked out
 * anew on every call from links, orders and ringLinks.
 */
#include "tests/support/skeleton.hpp"

#include <algorithm>
#include <utility>

namespace zq::test {
namespace {

double covalentRadius(int element)
{
    constexpr std::pair<int, double> radii[] = {{1, 0.32},  {5, 0.84},  {6, 0.765}, {7, 0.70},
                                                {8, 0.65},  {9, 0.60},  {14, 1.11}, {15, 1.07},
                                                {16, 1.04}, {17, 1.01}, {35, 1.18}, {53, 1.38}};
    for (auto [known, radius] : radii)
        if (known == element)
            return radius;
    return 1.3;
}

} // namespace

// The other tables take their size from elements, which must therefore stay declared before them.
Skeleton::Skeleton(const TestMolecule& molecule)
    : elements(molecule.atomicNumbers), links(elements.size()), orders(elements.size()),
      ringLinks(elements.size())
{
    for (auto [a, b, order] : molecule.bonds)
        for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
            links[from].push_back(to);
            orders[from].push_back(order);
        }
    for (auto [a, b, order] : molecule.bonds) {
        if (degree(a) == 1 || degree(b) == 1)
            continue;
        const std::vector<int> steps = stepsFrom(b, a);
        // The atom b is itself a neighbour of a and reached in 0 steps, so a bond in a chain
        // counts 1. In cyclopropane the third atom is reached too, the count is 2 and the bond
        // lies in a ring.
        if (std::ranges::count_if(links[a], [&](int next) { return steps[next] != unreachable; }) > 1) {
            ringLinks[a].push_back(b);
            ringLinks[b].push_back(a);
        }
    }
}

int Skeleton::order(int a, int b) const
{
    // The two lists run in parallel, so a place in links is also the place of the order. The atoms
    // must be bonded.
    return orders[a][std::ranges::find(links[a], b) - links[a].begin()];
}

bool Skeleton::isUnsaturated(int atom) const
{
    return std::ranges::any_of(orders[atom], [](int order) { return order > 1; });
}

bool Skeleton::inRing(int a, int b) const
{
    return std::ranges::count(ringLinks[a], b) > 0;
}

std::vector<int> Skeleton::stepsFrom(int start, int barred) const
{
    std::vector<int> steps(links.size(), unreachable);
    std::vector<int> queue{start};
    steps[start] = 0;
    // Breadth first, so the first visit gives the fewest steps. The queue grows inside the loop,
    // which an iterator would not survive.
    for (std::size_t i = 0; i < queue.size(); ++i)
        for (int next : links[queue[i]])
            if (next != barred && steps[next] == unreachable) {
                steps[next] = steps[queue[i]] + 1;
                queue.push_back(next);
            }
    return steps;
}

Shape Skeleton::shape(int atom) const
{
    const bool firstRow = element(atom) <= 10;
    if (degree(atom) > 3 || (degree(atom) == 3 && !firstRow))
        return Shape::Tetrahedral;
    // Carbon dioxide's carbon and the middle of an allene are linear; the limit of 7 keeps sulfur
    // dioxide bent.
    const bool cumulated = std::ranges::count(orders[atom], 2) == 2 && element(atom) <= 7;
    if (degree(atom) == 2 && (cumulated || std::ranges::count(orders[atom], 3) > 0))
        return Shape::Linear;
    if (isUnsaturated(atom) || element(atom) == 5 || element(atom) == 6)
        return Shape::Trigonal;

    // A lone pair next to a pi system lies flat with it: amides, pyrrole, furan.
    const auto isPiCentre = [&](int next) { return isUnsaturated(next) && element(next) <= 7; };
    // Nitrogen looks at all its neighbours, other atoms just at those in their ring: furan's
    // oxygen becomes flat, an open ether's next to a double bond does not.
    const bool conjugated =
        std::ranges::any_of(element(atom) == 7 ? links[atom] : ringLinks[atom], isPiCentre);
    return conjugated ? Shape::Trigonal : Shape::Tetrahedral;
}

bool Skeleton::isInFlatRing(int a, int b) const
{
    if (!inRing(a, b))
        return false;
    std::vector<int> path{a, b};
    const auto closesFlat = [&](const auto& self) -> bool {
        const int last = path.back();
        // A path may hold at most six atoms, so rings of five and six count as flat when all their
        // atoms are trigonal.
        if (shape(last) != Shape::Trigonal || path.size() > 6)
            return false;
        if (path.size() >= 5 && inRing(last, a))
            return true;
        return std::ranges::any_of(ringLinks[last], [&](int next) {
            if (std::ranges::count(path, next) > 0)
                return false;
            path.push_back(next);
            const bool closed = self(self);
            path.pop_back();
            return closed;
        });
    };
    return shape(a) == Shape::Trigonal && closesFlat(closesFlat);
}

double Skeleton::bondLength(int a, int b) const
{
    // Two carbons give 1.53 for a plain single bond, 1.395 in a flat ring, 1.335 for a double and
    // 1.21 for a triple bond. The flat ring is tested first so that alternating bonds come out
    // equal.
    const double single = covalentRadius(element(a)) + covalentRadius(element(b));
    if (order(a, b) == 5 || isInFlatRing(a, b))
        return single - 0.135;
    if (order(a, b) > 1)
        return single - (order(a, b) == 2 ? 0.195 : 0.32);
    if (element(a) == 1 || element(b) == 1)
        return single;
    return single - 0.04 * ((shape(a) != Shape::Tetrahedral) + (shape(b) != Shape::Tetrahedral));
}

int Skeleton::bulk(int atom) const
{
    if (element(atom) == 1)
        return 0;
    const auto heavy = std::ranges::count_if(links[atom], [&](int next) { return element(next) != 1; });
    // A chain-end methyl carbon scores 1 + 2 + 1 = 4, a fluorine on carbon 1 + 2 + 0 = 3, and
    // hydrogen 0.
    return 1 + 2 * static_cast<int>(heavy) + (degree(atom) > 1);
}

} // namespace zq::test
