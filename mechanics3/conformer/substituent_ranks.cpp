/*
 * Orders substituents by walking outwards from each of them in step, one shell of neighbours per
 * round. Every round appends the elements it meets to the substituent's signature, and comparing
 * signatures as plain number lists gives the order. firstShells sets up the walks, advance takes
 * one step, and retireResolved stops those that no longer tie with another. Each walk has its own
 * record of reached atoms, so two substituents joined in a ring explore the same atoms
 * independently.
 */
#include "mechanics3/conformer/substituent_ranks.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/conformer_rings.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

namespace zq {
namespace {

// Both lie below the atomic number of a real element, so of two signatures that agree up to a
// point, the one whose group ends first compares lower: 6, 6, -1 comes below 6, 6, 1.
constexpr int endOfGroup = -1, endOfSubstituent = -2;

/// How often an atom is counted across a bond: twice its order.
int repeatsAcross(BondType type)
{
    // A single bond gives 2, an aromatic one 3 and a double one 4, which keeps the aromatic count
    // whole. A negative code gives 0.
    return type == BondType::Aromatic ? 3 : 2 * std::max(code(type), 0);
}

/// The neighbours of one atom of the shell before.
struct Group {
    int rank = 0;
    std::vector<int> atoms = {};
    std::vector<int> elements = {}; ///< of the atoms, with their repeats

    auto key() const { return std::tie(rank, elements); }

    void add(int atom, int element, int repeats)
    {
        // An atom with no repeats adds no element and is not walked to either.
        if (repeats > 0)
            atoms.push_back(atom);
        elements.insert(elements.end(), repeats, element);
    }
};

Group groupAround(const Structure& structure, int atom, int rank)
{
    Group group{rank};
    if (structure.atomicNumbers[atom] == element::dummy)
        return group;
    const auto elementOf = [&](Neighbour neighbour) { return structure.atomicNumbers[neighbour.atom]; };
    std::vector<Neighbour> neighbours = bondedTo(structure, atom);
    // Descending order makes the element lists comparable place by place. An aldehyde carbon on a
    // carbon centre gives 8, 8, 8, 8, 6, 6, 1, 1, whatever the order of its bonds.
    std::ranges::stable_sort(neighbours, std::greater{}, elementOf);
    for (const Neighbour& neighbour : neighbours)
        if (elementOf(neighbour) != element::dummy)
            group.add(neighbour.atom, elementOf(neighbour), repeatsAcross(neighbour.type));
    return group;
}

/// A substituent as far as it has been explored.
struct Substituent {
    int atom = noAtom;
    std::vector<bool> reached;
    std::vector<Group> shell = {};
    std::vector<int> signature = {};
    bool active = true;

    /// Adds the shell to the signature and steps out to the next.
    void advance(const Structure& structure)
    {
        std::ranges::stable_sort(shell, std::greater{}, &Group::key);
        std::vector<Group> next;
        int rank = 0;
        for (std::size_t place = 0; place < shell.size(); ++place) {
            const Group& group = shell[place];
            // Groups with equal keys share a rank, and their members carry it into the next shell.
            if (place > 0 && group.key() != shell[place - 1].key())
                ++rank;
            signature.insert(signature.end(), group.elements.begin(), group.elements.end());
            signature.push_back(endOfGroup);
            for (int member : group.atoms)
                if (!reached[member]) {
                    // An atom is stepped to once per walk, so rings end. Meeting it again still
                    // counts its element, because groupAround lists neighbours whether reached or
                    // not.
                    reached[member] = true;
                    next.push_back(groupAround(structure, member, rank));
                }
        }
        shell = std::move(next);
        if (shell.empty()) {
            signature.push_back(endOfSubstituent);
            active = false;
        }
    }
};

std::vector<Substituent> firstShells(const Structure& structure, std::span<const int> atoms,
                                     std::span<const int> excluded, int centre)
{
    // Barred atoms start out as reached, so no walk enters them, and they also appear in the marks
    // that cmpAtoms hands out.
    std::vector<bool> barred(structure.natoms());
    for (int atom : excluded)
        barred[atom] = true;
    if (centre != noAtom)
        barred[centre] = true;
    const bool realCentre = centre != noAtom && structure.atomicNumbers[centre] != element::dummy;

    std::vector<Substituent> substituents;
    for (int atom : atoms) {
        const MmBond* bond = realCentre ? getBond(structure, centre, atom) : nullptr;
        substituents.push_back({atom, barred, {Group{}}});
        substituents.back().shell.front().add(atom, structure.atomicNumbers[atom],
                                              bond ? repeatsAcross(bond->type) : 1);
    }
    return substituents;
}

// Updating in place is sound because a tie is mutual: a substituent retired here has no equal
// among the active ones. With O, C and C singly bonded to the centre, the first round gives 8, 8,
// -1 against 6, 6, -1 twice, so O stops and the carbons go on.
void retireResolved(std::vector<Substituent>& substituents)
{
    for (Substituent& substituent : substituents) {
        const auto ties = [&](const Substituent& other) {
            return &other != &substituent && other.active && other.signature == substituent.signature;
        };
        substituent.active = substituent.active && std::ranges::any_of(substituents, ties);
    }
}

} // namespace

int cmpAtoms(const Structure& structure, std::span<int> atoms, std::span<const int> excluded, int centre,
             std::vector<std::vector<bool>>* visited)
{
    if (atoms.size() < 2)
        return static_cast<int>(atoms.size());
    if (!hasBondLists(structure)) {
        ZQ_printf("bondlink structure must be created\n");
        return missingStructure;
    }

    std::vector<Substituent> substituents = firstShells(structure, atoms, excluded, centre);
    while (std::ranges::any_of(substituents, &Substituent::active)) {
        for (Substituent& substituent : substituents)
            if (substituent.active)
                substituent.advance(structure);
        // Marks are wanted for the whole substituent, so with `visited` even a resolved walk has
        // to run to its end.
        if (!visited)
            retireResolved(substituents);
    }
    if (visited) {
        visited->resize(atoms.size());
        std::ranges::transform(substituents, visited->begin(), &Substituent::reached);
    }

    std::ranges::stable_sort(substituents, std::greater{}, &Substituent::signature);
    // Copied out before the call to unique, which moves the elements about. Equal substituents
    // keep the order in which they were given.
    std::ranges::transform(substituents, atoms.begin(), &Substituent::atom);
    const auto repeats = std::ranges::unique(substituents, {}, &Substituent::signature);
    return static_cast<int>(substituents.size() - repeats.size());
}

} // namespace zq
