/*
 * Finds the renumberings of a molecule that exchange equivalent atoms and keep the bonds among
 * them. MappingSearch gathers atoms of equal rank into groups, lists the orderings of each group
 * and walks through their combinations, storing those that keepsBonds accepts. Its stages build on
 * one another's members, so their order in run is fixed. The result is kept in the molecule's
 * conformer state and marked as searched even when it is empty, so degenMappingsOf does not repeat
 * the search until the mappings are dropped.
 */
#include "mechanics3/conformer/equivalent_atoms.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/conformer_state.hpp"
#include "mechanics3/conformer/substituent_ranks.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <zqmin/runtime/system.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <utility>

namespace zq {
namespace {

// Full permutation grows fast, from 120 orderings for 5 atoms to 720 for 6. Above that only the 2n
// orderings of a ring are listed: 14 for 7 atoms, 24 for 12.
constexpr int largestFullyPermutedGroup = 6, largestGroup = 12;

/// For each place in a group, the place of its image.
using Permutation = std::vector<int>;

/// The identity first.
std::vector<Permutation> allOrderings(int size)
{
    std::vector<Permutation> orderings;
    Permutation order(size);
    std::iota(order.begin(), order.end(), 0);
    // The reversed view of an ascending list is its last permutation, so stepping back from there
    // meets them all. The first places change soonest: 0 1 2 is followed by 1 0 2.
    do
        orderings.push_back(order);
    while (std::prev_permutation(order.rbegin(), order.rend()));
    return orderings;
}

/// The reflections and rotations of a ring; the identity last.
std::vector<Permutation> ringOrderings(int size)
{
    std::vector<Permutation> orderings;
    for (int shift = size - 1; shift >= 0; --shift) {
        for (const int sense : {-1, 1}) {
            Permutation& order = orderings.emplace_back();
            // Adding size keeps the left side of % from going negative: size 7, shift 0, sense -1
            // and place 6 give 1.
            for (int place = 0; place < size; ++place)
                order.push_back((shift + sense * place + size) % size);
        }
    }
    return orderings;
}

/// Atoms that the substituent ranking cannot tell apart.
struct Group {
    // Ascending, since startGroup scans upwards from the first atom. The orderings permute places
    // in this list, not atom numbers, and current is the index of the one in use.
    std::vector<int> atoms;
    std::vector<Permutation> orderings = {};
    std::size_t current = 0;
};

class MappingSearch {
public:
    explicit MappingSearch(const MmMolecule& molecule) : m(molecule), grouped(m.natoms()) {}

    DegenMappings run()
    {
        groupHeavyAtoms();
        if (groups.empty())
            return {.searched = true};
        groupPolarHydrogens();
        if (debug >= 1)
            printGroups();
        listColumns();
        if (!listOrderings() || !combinationsFit())
            return {.searched = true};
        enumerate();
        printOutcome();
        if (rows.empty())
            return {.searched = true};
        return {.searched = true, .hasEquivalents = std::move(grouped), .rows = std::move(rows)};
    }

private:
    const char* label(int atom) const { return m.labels[atom].c_str(); }
    bool isHydrogen(int atom) const { return m.atomicNumbers[atom] == element::H; }
    bool takesPart(int atom) const
    {
        return !m.runFlags.has(RunFlag::Frozen) || m.movable[atom] != frozenAtom;
    }

    void addDupPair(int first, int other)
    {
        // The first pair opens a group and later pairs extend the last one, so a group must be
        // complete before another is begun.
        if (!grouped[first])
            groups.push_back({.atoms = {first}});
        groups.back().atoms.push_back(other);
        grouped[first] = grouped[other] = true;
    }

    /// Equal rank is an equivalence, so only the first atom of a group need be compared with the rest.
    void startGroup(int first)
    {
        for (int other = first + 1; other < m.natoms(); ++other) {
            // A hydrogen is admitted even if it is frozen, a heavy atom is not.
            if (grouped[other] || m.atomicNumbers[other] != m.atomicNumbers[first] ||
                !(isHydrogen(other) || takesPart(other)))
                continue;
            std::array pair{first, other};
            const int ranks = cmpAtoms(m, pair, {}, noAtom);
            // An answer of 2 means that the two atoms differ; any other puts them in one group.
            if (ranks == 2)
                continue;
            if (debug >= 1)
                ZQ_printf(" SIM: found dup atoms '%s' '%s' (%d)\n", label(first), label(other), ranks);
            addDupPair(first, other);
        }
    }

    void groupHeavyAtoms()
    {
        for (int atom = 0; atom < m.natoms(); ++atom)
            if (!grouped[atom] && !isHydrogen(atom) && takesPart(atom))
                startGroup(atom);
    }

    /// These can define a torsion, and so must follow the atoms that bear them.
    void groupPolarHydrogens()
    {
        for (int atom = 0; atom < m.natoms(); ++atom) {
            if (grouped[atom] || !isHydrogen(atom) || bondCountOf(m, atom) != 1)
                continue;
            const int bearer = bondedTo(m, atom).front().atom;
            // The bearer must already be grouped, which is why the heavy atoms come first.
            // Hydrogens on carbon stay out: two equivalent NH2 groups can bring theirs in, two
            // equivalent methyl groups cannot.
            if (grouped[bearer] && !isOneOf(m.atomicNumbers[bearer], element::C, element::H))
                startGroup(atom);
        }
    }

    void listColumns()
    {
        constexpr long long largeProduct = 1000, mostRows = 2000;
        std::vector<long long> groupSizes(m.natoms());
        for (const Group& group : groups)
            for (const int atom : group.atoms)
                groupSizes[atom] = std::ssize(group.atoms);

        long long product = 1;
        groupedNeighbours.resize(m.natoms());
        for (int atom = 0; atom < m.natoms(); ++atom) {
            if (!grouped[atom])
                continue;
            columns.push_back(atom);
            // Multiplying stops once the product has passed 1000, which keeps it from overflowing.
            // A group of 2 and one of 3 give 2*2*3*3*3 = 108 and so a capacity of 56, ample for
            // their 2*6 = 12 combinations.
            product *= product <= largeProduct ? groupSizes[atom] : 1;
            for (const Neighbour& neighbour : bondedTo(m, atom))
                if (grouped[neighbour.atom])
                    groupedNeighbours[atom].push_back(neighbour.atom);
        }
        capacity = static_cast<int>(std::min(product / 2 + 2, mostRows));
    }

    bool listOrderings()
    {
        for (Group& group : groups) {
            const int size = static_cast<int>(group.atoms.size());
            // One oversized group ends the whole search without mappings, and the warning appears
            // at any debug level.
            if (size > largestGroup) {
                ZQ_printf("Warning: more symmetry than expected in duplicate checker.\n");
                return false;
            }
            group.orderings = size <= largestFullyPermutedGroup ? allOrderings(size) : ringOrderings(size);
        }
        return true;
    }

    bool combinationsFit() const
    {
        // An int is wide enough: the product is checked after each group, so it is at most 2000
        // before the next factor of at most 720.
        int product = 1;
        for (int number = 0; number < std::ssize(groups); ++number) {
            product *= static_cast<int>(groups[number].orderings.size());
            if (product > capacity) {
                printTooMany(product, number);
                return false;
            }
        }
        return true;
    }

    /// The first group turns fastest. False after the last combination.
    bool nextCombination()
    {
        // This counts like an odometer: with 2 and 6 orderings, 0 0 is followed by 1 0, 0 1 and 1
        // 1. When it returns false, every counter is back at 0.
        for (Group& group : groups) {
            if (++group.current < group.orderings.size())
                return true;
            group.current = 0;
        }
        return false;
    }

    bool keepsBonds(AtomMap map) const
    {
        // Only bonds between grouped atoms are compared. As the map is one-to-one, equal counts
        // make it enough to test that each neighbour's image is a neighbour of the atom's image.
        return std::ranges::all_of(columns, [&](int atom) {
            const std::vector<int>&around = groupedNeighbours[atom],
                  &aroundImage = groupedNeighbours[map[atom]];
            const auto follows = [&](int neighbour) {
                return std::ranges::count(aroundImage, map[neighbour]) > 0;
            };
            return around.size() == aroundImage.size() && std::ranges::all_of(around, follows);
        });
    }

    void enumerate()
    {
        std::vector<int> map(m.natoms());
        std::iota(map.begin(), map.end(), 0);
        if (debug >= 1) {
            ZQ_printf(" SIM: orig. Mapping %2d :", 0);
            printImages(map);
            ZQ_printf("\n");
        }
        do {
            // Ungrouped atoms keep the number that iota gave them, while each combination
            // overwrites all grouped entries. For a group of atoms 4 and 9 with the ordering 1 0,
            // map[4] becomes 9 and map[9] becomes 4.
            for (const Group& group : groups)
                for (std::size_t place = 0; place < group.atoms.size(); ++place)
                    map[group.atoms[place]] = group.atoms[group.orderings[group.current][place]];
            // A permutation of the atom numbers is sorted only if it is the identity, which
            // callers test on their own. In a do loop, continue jumps to the condition, so
            // nextCombination still advances.
            if (const bool isIdentity = std::ranges::is_sorted(map); isIdentity)
                continue;
            ++tried;
            if (keepsBonds(map))
                keep(map);
        } while (nextCombination());
    }

    void keep(const std::vector<int>& map)
    {
        // The whole map is stored, ungrouped atoms included, so a row can be applied to any atom.
        rows.push_back(map);
        if (debug < 1)
            return;
        ZQ_printf(" SIM: found Mapping %2d :", static_cast<int>(rows.size()));
        printImages(map);
        ZQ_printf(" !! (%llu)", static_cast<unsigned long long>(tried));
        if (debug >= 2)
            ZQ_printf(" %12.2f", cputime_() - startTime);
        ZQ_printf("\n");
    }

    void printImages(AtomMap map) const
    {
        for (const int atom : columns)
            ZQ_printf(" %3s", label(map[atom]));
    }

    void printGroups() const
    {
        for (int number = 1; const Group& group : groups) {
            ZQ_printf(" SIM: group %2d :", number++);
            for (const int atom : group.atoms)
                ZQ_printf(" %s", label(atom));
            ZQ_printf("\n");
        }
    }

    void printTooMany(int product, int groupNumber) const
    {
        if (debug < 1)
            return;
        ZQ_printf(" .. Too many degenerate mappings for full similarity searching\n");
        ZQ_printf("    May not find all degenerate duplicates\n");
        if (debug < 2)
            return;
        // numGroups shows the index of the group at which the product passed the capacity,
        // followed by the number of groups.
        ZQ_printf(" ..  j=%d numGroups=%d of %d : ", product, groupNumber, static_cast<int>(groups.size()));
        for (const Group& group : groups)
            ZQ_printf(" %d", static_cast<int>(group.orderings.size()));
        ZQ_printf("\n");
    }

    void printOutcome() const
    {
        const int rowCount = static_cast<int>(rows.size());
        // The identity is not stored, so capacity - 1 rows mean that the full capacity was used.
        // This message does not depend on the debug level.
        if (groups.size() > 2 && (rowCount == 0 || rowCount >= capacity - 1))
            ZQ_printf(" .. Some duplicates will not be detected, and degeneracy counts may be wrong\n");
        if (debug >= 2)
            ZQ_printf(" SIM: Elapsed time = %12.2f (s) [%d of %lld]\n", cputime_() - startTime, rowCount + 1,
                      tried + 1);
    }

    // m must stay the first member, because the initializers of debug and grouped read it.
    const MmMolecule& m;
    const int debug = similarityDebugLevel(m, 3);
    const double startTime = cputime_();
    std::vector<Group> groups;
    std::vector<bool> grouped;                       ///< by atom
    std::vector<int> columns;                        ///< the grouped atoms, in order
    std::vector<std::vector<int>> groupedNeighbours; ///< by atom
    int capacity = 0;                                ///< the most combinations that are worth trying
    long long tried = 0;
    std::vector<std::vector<int>> rows;
};

} // namespace

int findDegenMappings(MmMolecule& m)
{
    DegenMappings& mappings = m.conformerState.get().degenMappings;
    // A call always searches anew and replaces what was there. The count returned leaves out the
    // identity.
    mappings = MappingSearch(m).run();
    return static_cast<int>(mappings.rows.size());
}

const DegenMappings& degenMappingsOf(MmMolecule& m)
{
    // The reference leads to the stored object that findDegenMappings fills, so it shows the new
    // rows without being fetched again. doConform empties that object at its end, so rows must not
    // be held beyond the search.
    const DegenMappings& mappings = m.conformerState.get().degenMappings;
    if (!mappings.searched)
        findDegenMappings(m);
    return mappings;
}

int similarityDebugLevel(const MmMolecule& m, int quietUpTo)
{
    // Print level 5 gives 2 when quietUpTo is 3, and 1 when it is 4. At or below quietUpTo the
    // print slot decides instead.
    return m.printLevel > quietUpTo ? m.printLevel - quietUpTo : m.printSlots.level(PrintTopic::Simulation);
}

} // namespace zq
