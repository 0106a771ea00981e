/*
 * Sorts the atoms of a molecule into centres by giving each atom a Role and letting successive
 * steps claim atoms: heteroatoms first, then small rings, then chain ends, then the rest of the
 * chains. The Role table is the state these steps share, and later steps pass over an atom marked
 * Taken, so the order in run decides which centre an atom joins. The result holds atom lists
 * without positions. generateCfdXyz turns those lists into points for one set of coordinates and
 * can be run again for another.
 */
#include "mechanics3/pharmacophore/molecule_centres.hpp"

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/pharmacophore/centres.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/rings.hpp"

#include <algorithm>

namespace zq {
namespace {

enum class Role {
    Hydrogen,
    Free,
    Terminal, ///< bonded to one heavy atom only
    Taken,
};

class CentreMaker {
public:
    CentreMaker(const MmMolecule& molecule, CentreMode style)
        : m(molecule), mode(style), roles(m.natoms(), Role::Free)
    {
    }

    CfdHolder run()
    {
        // Heteroatoms are taken before rings, so a ring centre never averages over them. Rings
        // come before terminal groups, or the ring carbon of toluene would be claimed together
        // with its methyl and leave a broken ring.
        addHeteroatoms();
        addRings();
        markTerminalAtoms();
        addTerminalGroups();
        addLeftovers();
        // This ends because a pass that answers true has taken at least one open atom.
        while (addBusiestChainAtoms()) {
        }
        // A member is not moved by a plain return, hence the std::move. It empties the maker, so
        // run serves one call.
        return std::move(holder);
    }

private:
    bool isOpen(int atom) const { return roles[atom] == Role::Free || roles[atom] == Role::Terminal; }

    template <class Wanted>
    std::vector<int> withNeighbours(int atom, Wanted wanted) const
    {
        // The atom itself always comes first: placeCentre relies on that for its anchor, and
        // addHeteroatom counts it in the size.
        std::vector<int> atoms{atom};
        for (const Neighbour& bond : m.bondTable.neighbours(atom))
            if (wanted(bond.atom))
                atoms.push_back(bond.atom);
        return atoms;
    }

    template <class Wanted>
    int countNeighbours(int atom, Wanted wanted) const
    {
        return static_cast<int>(
            std::ranges::count_if(m.bondTable.neighbours(atom), wanted, &Neighbour::atom));
    }

    auto hasRole(Role role) const
    {
        // The predicate reads roles when it is called, so it sees changes made after it was
        // created.
        return [this, role](int atom) { return roles[atom] == role; };
    }

    void add(CfdCode groupCode, CfdCode feature, double radius, std::vector<int> atoms)
    {
        addCentre(holder, {.code = mode == CentreMode::Elements ? groupCode : feature,
                           .group = cfd::newGroup,
                           .radius = radius,
                           .priority = CfdPriority::Ordinary,
                           .atomGroup = {cfd::atMean, std::move(atoms)}});
    }

    void take(CfdCode groupCode, CfdCode feature, double radius, const std::vector<int>& atoms)
    {
        for (int atom : atoms)
            roles[atom] = Role::Taken;
        add(groupCode, feature, radius, atoms);
    }

    bool isBasicNitrogen(int atom) const
    {
        // Aromatic bonds count 2 each, which lets a pyridine nitrogen pass with a sum of 4 over
        // two neighbours. A pyrrole nitrogen with its hydrogen has three neighbours and a sum
        // above 4, so it fails both tests.
        int orders = 0;
        for (auto [other, type] : m.bondTable.neighbours(atom))
            orders += type == BondType::Aromatic                             ? 2
                      : type >= BondType::Single && type <= BondType::Triple ? code(type)
                                                                             : 4;
        return m.atomicNumbers[atom] == element::N &&
               (orders == 3 || (orders > 2 && m.bondTable.degree(atom) == 2));
    }

    void addHeteroatom(int atom)
    {
        using namespace element;
        const int z = m.atomicNumbers[atom];
        if (!isOneOf(z, N, O, S))
            return take(z, z, 0, {atom});

        const std::vector<int> heavy =
            withNeighbours(atom, [&](int other) { return m.atomicNumbers[other] != H; });
        // `heavy` includes the atom itself, so its size is at most the degree only if a hydrogen
        // is bonded. A hydroxyl oxygen gives 2 <= 2 and donates; an ether oxygen gives 3 > 2 and
        // does not. Sulphur is never marked as a donor.
        const bool donates = z != S && std::ssize(heavy) <= m.bondTable.degree(atom);
        take(z,
             (donates ? cfd::acceptorAndDonor : cfd::acceptor) | (isBasicNitrogen(atom) ? cfd::positive : 0),
             0, {atom});
        // Uses the same list, with the heteroatom in front, so that placeCentre can put this
        // centre on the side facing away from the heavy neighbours.
        if (mode == CentreMode::FeaturesAndDirections)
            addCentre(holder, {.code = cfd::lonePairDirection,
                               .group = cfd::lastGroup,
                               .radius = 2,
                               .priority = CfdPriority::Ordinary,
                               .atomGroup = {cfd::awayFromOthers, heavy, 2}});
    }

    void addHeteroatoms()
    {
        using namespace element;
        for (int atom = 0; atom < m.natoms(); ++atom) {
            // A hydrogen with two or more bonds keeps the role Free and is handled like a skeleton
            // atom. Carbon and the listed halogens also stay Free for the later steps.
            if (m.atomicNumbers[atom] == H && m.bondTable.degree(atom) <= 1)
                roles[atom] = Role::Hydrogen;
            else if (!isOneOf(m.atomicNumbers[atom], H, C, F, Cl, Br, I))
                addHeteroatom(atom);
        }
    }

    void addRings()
    {
        std::vector<std::vector<int>> rings = smallRingsByAtom(m);
        for (int atom = 0; atom < m.natoms(); ++atom) {
            if (!isOpen(atom))
                continue;
            std::vector<int>& ring = rings[atom];
            // Drops heteroatoms and atoms that an earlier ring has claimed. In naphthalene the
            // first ring takes six carbons and the second keeps four.
            std::erase_if(ring, [&](int member) { return !isOpen(member); });
            for (int member : ring)
                roles[member] = Role::Taken;
            // The radius follows the atoms left, not the ring size: pyridine keeps five carbons
            // and gets 2.5, imidazole keeps three and gets 2.0. With one or two left the atoms are
            // still Taken, but no centre is made.
            if (ring.size() > 2)
                add(cfd::ringGroup, cfd::ringHydrophobe, ring.size() < 5 ? 2.0 : 2.5, ring);
        }
    }

    int heavyDegree(int atom) const
    {
        // Depends only on the Hydrogen role, so addHeteroatoms must have run, and marking atoms
        // Terminal or Taken does not change the answer.
        return m.bondTable.degree(atom) - countNeighbours(atom, hasRole(Role::Hydrogen));
    }

    void markTerminalAtoms()
    {
        for (int atom = 0; atom < m.natoms(); ++atom)
            if (isOpen(atom) && heavyDegree(atom) == 1)
                roles[atom] = Role::Terminal;
    }

    void addTerminalGroups()
    {
        // A Terminal atom has one heavy neighbour, so two groups cannot compete for it. In hexane,
        // numbered 0 to 5, this makes {1, 0} and {4, 5}.
        for (int atom = 0; atom < m.natoms(); ++atom)
            if (roles[atom] == Role::Free && countNeighbours(atom, hasRole(Role::Terminal)) > 0)
                take(cfd::terminalGroup, cfd::hydrophobe, 2.2, withNeighbours(atom, hasRole(Role::Terminal)));
    }

    /// A lone link between other centres needs none of its own.
    void addLeftovers()
    {
        // Terminal atoms still here hang on a Taken atom, like the methyl of toluene, or on
        // another Terminal atom. They keep their role after getting a centre. Pentane shows the
        // other branch: its middle carbon has no Free neighbour left and is Taken without a
        // centre.
        for (int atom = 0; atom < m.natoms(); ++atom) {
            if (roles[atom] == Role::Terminal)
                add(m.atomicNumbers[atom], cfd::hydrophobe, 0, {atom});
            else if (roles[atom] == Role::Free && heavyDegree(atom) > 0 &&
                     countNeighbours(atom, hasRole(Role::Free)) == 0)
                roles[atom] = Role::Taken;
        }
    }

    /// Groups the open atoms that have the most open neighbours, and among those the busiest neighbours.
    bool addBusiestChainAtoms()
    {
        const auto open = [&](int atom) { return isOpen(atom); };
        std::vector<int> degree(m.natoms());
        for (int atom = 0; atom < m.natoms(); ++atom)
            degree[atom] = isOpen(atom) ? countNeighbours(atom, open) : 0;
        // std::ranges::max must not be given an empty range, so a molecule without atoms is caught
        // here.
        const int highest = degree.empty() ? 0 : std::ranges::max(degree);
        if (highest == 0)
            return false;

        // Atoms below the highest degree keep -1 and can never equal mostPeers, which is at least
        // 0.
        std::vector<int> peers(m.natoms(), -1);
        for (int atom = 0; atom < m.natoms(); ++atom)
            if (degree[atom] == highest)
                peers[atom] = countNeighbours(atom, [&](int other) { return degree[other] == highest; });
        const int mostPeers = std::ranges::max(peers);
        // Openness and degree are tested again because a group taken earlier in this loop may have
        // used up the atom or its neighbours. The inner carbons 2, 3 and 4 of heptane have degrees
        // 1, 2 and 1, so one group forms around 3 with radius 3.0. In hexane 2 and 3 pair up with
        // radius 2.5.
        for (int atom = 0; atom < m.natoms(); ++atom)
            if (peers[atom] == mostPeers && isOpen(atom) && countNeighbours(atom, open) == highest)
                take(cfd::internalGroup, cfd::hydrophobe, highest == 1 ? 2.5 : 3.0,
                     withNeighbours(atom, open));
        return true;
    }

    const MmMolecule& m;
    CentreMode mode;
    std::vector<Role> roles;
    CfdHolder holder;
};

bool placeCentre(const MmMolecule& m, CfdCentre& centre, std::span<const Vec3> xyz)
{
    const auto& [kind, atoms, weight] = centre.atomGroup;
    // Checked before any coordinate is read; on failure the centre keeps its previous position.
    if (!std::ranges::all_of(atoms, [&](int atom) { return atom >= 0 && atom < std::ssize(xyz); }))
        return false;
    if (kind == cfd::atMean) {
        centre.position = centroid(xyz, atoms);
    } else if (kind != cfd::awayFromOthers) {
        ZQ_printf("DEBUG: unknown mode (%d) in generate Cfd xyz\n", kind);
        return false;
    } else if (atoms.size() >= 2) {
        // The first atom is the anchor and the mean of the others gives the direction to point
        // away from. With no other atom there is no direction, so the position stays as it was and
        // the centre still counts as placed.
        const Vec3 anchor = xyz[atoms.front()];
        centre.position = anchor - weight * directionOf(centroid(xyz, std::span(atoms).subspan(1)) - anchor);
    } else if (m.printLevel > 0) {
        ZQ_printf("DEBUG: not enough centers\n");
    }
    return true;
}

} // namespace

CfdHolder generateMolCFD(const MmMolecule& m, CentreMode mode, bool print)
{
    CfdHolder holder = CentreMaker(m, mode).run();
    if (print)
        printAlignmentCenters(m, holder);
    return holder;
}

int generateCfdXyz(const MmMolecule& m, CfdHolder& holder, std::span<const Vec3> xyz)
{
    // Centres without atoms keep their position and are not counted.
    int unplaced = 0;
    for (CfdCentre& centre : holder.centres)
        if (!centre.atomGroup.atoms.empty())
            unplaced += !placeCentre(m, centre, xyz);
    return unplaced;
}

void printAlignmentCenters(const MmMolecule& m, const CfdHolder& holder)
{
    ZQ_printf("\n Alignment Centers used:\n\n");
    for (int number = 0; const CfdCentre& centre : holder.centres) {
        ZQ_printf(" %d :  %-16s  %3d ", ++number, featureName(centre.code).c_str(), centre.group + 1);
        // A negative radius suppresses these three columns.
        if (centre.radius >= 0)
            ZQ_printf(" %6.3f %6.3f %2d", centre.radius, centre.second, static_cast<int>(centre.priority));
        if (const CfdAtomGroup& group = centre.atomGroup; !group.atoms.empty()) {
            ZQ_printf(" {");
            for (int atom : group.atoms)
                ZQ_printf("%5s ", m.hasAtom(atom) ? m.labels[atom].c_str() : "?");
            ZQ_printf(" } %d", group.kind);
            if (group.weight != 0)
                ZQ_printf(" %.2f", group.weight);
        }
        ZQ_printf("\n");
    }
    ZQ_printf("\n");
}

std::vector<std::vector<int>> smallRingsByAtom(const MmMolecule& m)
{
    constexpr int smallest = 4, largest = 6;
    const RingDS found = find_rings(m.atomicNumbers, m.bondTable, largest);
    std::vector<std::vector<int>> rings(m.natoms());
    // Sizes are tried upwards and the search stops at the first hit, so an atom shared by a
    // five-ring and a six-ring gets the five-ring. Three-membered rings are not looked for, which
    // leaves cyclopropane to the chain steps.
    for (int atom = 0; atom < m.natoms(); ++atom)
        for (int size = smallest; size <= largest && rings[atom].empty(); ++size)
            if (const Ring* ring = found.ringThrough(atom, size))
                rings[atom] = ring->atoms;
    return rings;
}

} // namespace zq
