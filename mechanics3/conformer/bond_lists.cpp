/*
 * Reads neighbours, bond records and torsions from a structure without changing it. The neighbour
 * walk keeps the order of the atom's bond list, and the choice among equally heavy neighbours
 * depends on that order. Angles here are in radians.
 */
#include "mechanics3/conformer/bond_lists.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/conformer/conformer_rings.hpp"
#include "mechanics3/molecule/bonds.hpp"

#include <algorithm>
#include <cmath>
#include <ranges>

namespace zq {

std::vector<Neighbour> bondedTo(const Structure& structure, int atom, int except)
{
    std::vector<Neighbour> neighbours;
    neighbours.reserve(structure.bondLists[atom].size());
    for (int index : structure.bondLists[atom]) {
        const MmBond& bond = structure.bonds[index];
        if (bond.otherAtom(atom) != except)
            neighbours.push_back({bond.otherAtom(atom), bond.type});
    }
    return neighbours;
}

// Walks the list backwards, so of several records for a-b the one listed last is found. Missing
// bond lists and an invalid `a` also give noBondNumber.
int getBondNumber(const Structure& structure, int a, int b)
{
    if (hasBondLists(structure) && structure.hasAtom(a))
        for (int index : std::views::reverse(structure.bondLists[a]))
            if (structure.bonds[index].otherAtom(a) == b)
                return index;
    return noBondNumber;
}

const MmBond* getBond(const Structure& structure, int a, int b)
{
    if (!hasBondLists(structure)) {
        ZQ_printf("DEBUG: atomBondList not allocated\n");
        return nullptr;
    }
    const int index = findBond(structure, b, a);
    // The pointer refers into structure.bonds and must not outlive a change to that container.
    return index < 0 ? nullptr : &structure.bonds[index];
}

int getBondAdjAtom(const Structure& structure, const MmBond& bond, int atom)
{
    const std::vector<Neighbour> others = bondedTo(structure, atom, bond.otherAtom(atom));
    const auto elementOf = [&](Neighbour neighbour) { return structure.atomicNumbers[neighbour.atom]; };
    // max_element keeps the first of equals: with neighbours C, O, O it picks the O that is listed
    // first.
    return others.empty() ? noAtom : std::ranges::max_element(others, {}, elementOf)->atom;
}

double torsionOf(const Structure& structure, int a, int b, int c, int d)
{
    return dihedralAngle(structure.xyz[a], structure.xyz[b], structure.xyz[c], structure.xyz[d]);
}

double twistOf(double torsion)
{
    // Expects a torsion within -pi to pi, which gives 0 to pi/2: 170 degrees becomes 10, and -60
    // becomes 60.
    return std::min(std::abs(torsion), pi - std::abs(torsion));
}

} // namespace zq
