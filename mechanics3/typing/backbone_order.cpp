/*
 * Reorders the atoms of each fragment so that its heaviest chain comes first, from end to end, and
 * the other atoms follow in ascending order. findSystems merges atoms joined by cycles into
 * systems, which reduces a fragment to a tree. For each fragment Backbones hangs that tree from a
 * start atom, weighs the branches from the leaves up, picks the node where the two heaviest meet
 * and spells the chain out as atoms. Ring atoms carry ranks, computed once beforehand, that decide
 * where a chain prefers to leave a ring.
 */
#include "mechanics3/typing/backbone_order.hpp"

#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/fragments.hpp"
#include "mechanics3/typing/rings.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <ranges>
#include <vector>

namespace zq {
namespace {

constexpr int none = -1;

using Weight = std::int64_t;
// Each link outward adds this much, so a longer chain usually beats a heavier end: a terminal
// chlorine weighs 17 * 2000 = 34000, a methyl carbon 101000. A very heavy atom can still win, as a
// terminal iodine weighs 106000.
constexpr Weight linkWeight = 100000;
constexpr Weight weightPerProton = 2000;
constexpr Weight hydrogenWeight = 1000;

/// Atoms that cycles of any size join. Each atom outside them is a system of its own.
struct Systems {
    std::vector<int> idOfAtom;             ///< one of the system's atoms
    std::vector<std::vector<int>> members; ///< by id, ascending

    const std::vector<int>& around(int atom) const { return members[idOfAtom[atom]]; }
    bool isRing(int atom) const { return around(atom).size() > 1; }
    bool together(int a, int b) const { return idOfAtom[a] == idOfAtom[b]; }
};

/// An atom is in its parent's system when a bond leads from its subtree to the parent or above.
Systems findSystems(const BondTable& bonds, const FragmentOrder& search)
{
    const std::size_t atomCount = search.atomOrder.size();
    std::vector<int> position(atomCount);
    for (std::size_t k = 0; k < atomCount; ++k)
        position[search.atomOrder[k]] = static_cast<int>(k);

    // Holds the earliest search position that an atom's subtree can reach without using the bond
    // to its parent. This needs a depth-first search order, in which extra bonds run between an
    // atom and its ancestors.
    std::vector<int> earliestReached = position;
    for (int atom : search.atomOrder | std::views::reverse)
        for (const auto [other, type] : bonds.neighbours(atom))
            if (joinsRings(type) && other != search.parents[atom]) {
                // Walking the order backwards means that a child's value is final here. In a
                // triangle searched as 0, 1, 2, atom 2 reaches position 0 and passes that to atom
                // 1, so both join the system of atom 0.
                const int reach = search.parents[other] == atom ? earliestReached[other] : position[other];
                earliestReached[atom] = std::min(earliestReached[atom], reach);
            }

    Systems systems{std::vector<int>(atomCount), std::vector<std::vector<int>>(atomCount)};
    // Parents come before children in this order, so the parent's id is already set. Rings that
    // share just one atom end up in one system as well.
    for (int atom : search.atomOrder)
        systems.idOfAtom[atom] =
            earliestReached[atom] < position[atom] ? systems.idOfAtom[search.parents[atom]] : atom;
    for (std::size_t atom = 0; atom < atomCount; ++atom)
        systems.members[systems.idOfAtom[atom]].push_back(static_cast<int>(atom));
    return systems;
}

// Carbon gives 0, nitrogen 2, chlorine 8, and an element not listed, hydrogen included, gives 9.
int elementRank(int z)
{
    using namespace element;
    constexpr std::array ranked{C, B, N, O, Al, Si, P, S, Cl};
    return static_cast<int>(std::ranges::find(ranked, z) - ranked.begin());
}

// Built once for all fragments, with through() called for each. The nodes are rebuilt by every
// call, and the routes are scratch space that every search overwrites for its own system.
class Backbones {
public:
    Backbones(std::span<const int> elements, const BondTable& bonds, const FragmentOrder& search,
              std::span<const Ring> rings)
        : elements_(elements), bonds_(bonds), systems_(findSystems(bonds, search)), ranks_(elements.size()),
          routes_(elements.size())
    {
        std::vector<int> ringCounts(elements.size());
        for (const Ring& ring : rings)
            for (int atom : ring.atoms)
                ++ringCounts[atom];
        for (const std::vector<int>& system : systems_.members)
            if (system.size() > 1)
                rankAtoms(system, ringCounts);
    }

    /// The backbone of the fragment whose lowest atom is `first`, from end to end.
    std::vector<int> through(int first)
    {
        nodes_.clear();
        // The tree is complete once weighBranches returns, so this reference into nodes_ stays
        // valid for the rest of the method.
        const Node& centre = nodes_[weighBranches(startAtom(first))];
        const auto [heaviest, second] = centre.branches;
        std::vector<int> backbone;
        // A chain is written from the centre outward, so the first one is reversed to run from its
        // far end inward. The centre's own path and the second chain then follow. With no branches
        // at all, the result is the single start atom.
        appendChain(heaviest.node, backbone);
        std::ranges::reverse(backbone);
        const int entry = heaviest.node == none ? centre.entry : nodes_[heaviest.node].anchor;
        appendPath(entry, second.node == none ? entry : nodes_[second.node].anchor, backbone);
        appendChain(second.node, backbone);
        return backbone;
    }

private:
    struct Branch {
        int node = none;
        Weight weight = 0;
    };

    /// An atom or a whole ring system, in the tree that hangs from the start atom.
    struct Node {
        int entry;  ///< its atom that is bonded to the parent node
        int anchor; ///< the parent's atom of that bond
        int parent;
        int childCount = 0;
        bool expanded = false;
        std::array<Branch, 2> branches{}; ///< the heaviest two

        // The comparisons are strict, so of two equal branches the one kept first stays ahead.
        void keep(Branch branch)
        {
            if (branch.weight > branches[0].weight)
                branches = {branch, branches[0]};
            else if (branch.weight > branches[1].weight)
                branches[1] = branch;
        }
    };

    struct Route {
        int length = none; ///< bonds to the nearest source
        Weight count = 0;  ///< of the paths that are so short
    };

    /// Breadth-first search inside the system of `sources`.
    void findRoutes(std::vector<int> sources)
    {
        // The number of shortest paths can multiply from one fused ring to the next, and the cap
        // keeps it and the ranks built on it bounded.
        constexpr Weight mostPaths = 1 << 20;
        // Just this system is reset. Routes of other systems are left over from earlier searches
        // and must not be read.
        for (int atom : systems_.around(sources[0]))
            routes_[atom] = {};
        for (int atom : sources)
            routes_[atom] = {0, 1};
        std::vector<int>& queue = sources;
        for (std::size_t k = 0; k < queue.size(); ++k) {
            const int atom = queue[k];
            for (const auto [next, type] : bonds_.neighbours(atom)) {
                if (!joinsRings(type) || !systems_.together(atom, next))
                    continue;
                Route& route = routes_[next];
                if (route.length == none) {
                    route.length = routes_[atom].length + 1;
                    queue.push_back(next);
                }
                // Counts flow to atoms one bond further out, and an atom's count is final when its
                // turn comes. Starting from one atom of a six-membered ring, the opposite atom
                // gets length 3 and count 2.
                if (route.length > routes_[atom].length)
                    route.count = std::min(route.count + routes_[atom].count, mostPaths);
            }
        }
    }

    /// Ranks rise with the distance from the atoms that lie on most rings, and then with the element.
    void rankAtoms(const std::vector<int>& system, const std::vector<int>& ringCounts)
    {
        constexpr int cageRingCount = 10, cageCoreRank = 4;
        int most = 0;
        for (int atom : system)
            most = std::max(most, ringCounts[atom]);
        std::vector<int> core;
        std::ranges::copy_if(system, std::back_inserter(core),
                             [&](int atom) { return ringCounts[atom] == most; });
        findRoutes(core);

        // A core place has to stay below 10, the lowest place at distance 1. Nine rings still fit;
        // from ten on, the fixed value is used.
        const int coreRank = most >= cageRingCount ? cageCoreRank : most;
        for (int atom : system) {
            const Route route = routes_[atom];
            // In naphthalene the two shared carbons lie on 2 rings and get place 2, their
            // neighbours 10 and the outer carbons 20, which makes ranks of 200, 1000 and 2000. The
            // element adds at most 11 * 9 = 99, less than one place, so it just breaks ties.
            const Weight place = route.length == 0 ? coreRank : 10 * route.length + route.count - 1;
            ranks_[atom] = 100 * place + 11 * elementRank(elements_[atom]);
        }
    }

    int startAtom(int atom) const
    {
        constexpr int maxSteps = 3;
        // Moves inward from an end atom, such as a hydrogen, to get a start with more branches.
        // The step limit also ends the walk in a fragment of two atoms, where each step leads back
        // to the other one.
        for (int step = 0; step < maxSteps && bonds_.degree(atom) == 1; ++step)
            if (const Neighbour only = bonds_.neighbours(atom)[0]; joinsRings(only.type))
                atom = only.atom;
        return atom;
    }

    void addChildren(int node)
    {
        // Copied out because push_back below may move the nodes. The children end up next to each
        // other at the end of nodes_, and weighBranches counts on that to find them.
        const int entry = nodes_[node].entry, anchor = nodes_[node].anchor;
        for (int atom : systems_.around(entry))
            for (const auto [next, type] : bonds_.neighbours(atom)) {
                const bool followed = systems_.isRing(atom) ? isCovalent(type) : joinsRings(type);
                if (followed && next != anchor && !systems_.together(atom, next)) {
                    nodes_.push_back({.entry = next, .anchor = atom, .parent = node});
                    ++nodes_[node].childCount;
                }
            }
        nodes_[node].expanded = true;
    }

    Weight weightOf(const Node& node) const
    {
        const Weight heaviest = node.branches[0].weight;
        const int z = elements_[node.entry];
        // A whole ring system counts as one link, whatever its size.
        if (systems_.isRing(node.entry))
            return heaviest + linkWeight;
        if (node.childCount == 0)
            return z <= element::H ? hydrogenWeight : weightPerProton * z;
        // An oxygen with one hydrogen weighs 16000 + 1000 = 17000, so a hydroxyl group does not
        // count as a link. Two hydrogens do make one: the nitrogen of an amino group weighs
        // 101000.
        if (node.childCount == 1 && heaviest == hydrogenWeight)
            return weightPerProton * z + hydrogenWeight;
        return heaviest + linkWeight;
    }

    /// Builds the tree, and answers the node whose two heaviest branches weigh most.
    int weighBranches(int start)
    {
        nodes_.push_back({.entry = start, .anchor = none, .parent = none});
        // Starts below zero so that a lone atom, whose sum is 0, is still chosen.
        Branch centre{.weight = -1};
        for (std::vector<int> pending{0}; !pending.empty();) {
            const int index = pending.back();
            // A node is met twice on this stack: first it is expanded and its children are put on
            // top, then, with all of them weighed, it is removed and weighed itself. This avoids
            // recursion on long chains.
            if (!nodes_[index].expanded) {
                addChildren(index);
                for (int child = 1; child <= nodes_[index].childCount; ++child)
                    pending.push_back(static_cast<int>(nodes_.size()) - child);
                continue;
            }
            pending.pop_back();
            const Node& node = nodes_[index];
            const Weight rank = node.parent == none ? 0 : ranks_[node.anchor];
            if (node.parent != none)
                nodes_[node.parent].keep({index, weightOf(node) + rank});
            // In propane with its hydrogens, started at an end carbon, that carbon has branches of
            // 201000 and 1000. Their sum of 202000 beats the 102000 of the middle carbon, so the
            // backbone runs from hydrogen to hydrogen through all three carbons.
            if (const Weight sum = node.branches[0].weight + node.branches[1].weight + rank;
                sum > centre.weight)
                centre = {index, sum};
        }
        return centre.node;
    }

    /// A shortest path inside one system; of several, the last in the order of the bond table.
    void appendPath(int from, int to, std::vector<int>& backbone)
    {
        findRoutes({to});
        backbone.push_back(from);
        while (backbone.back() != to) {
            const int atom = backbone.back();
            const auto lastFirst = bonds_.neighbours(atom) | std::views::reverse;
            // Each step goes to an atom one bond nearer to the target. Both ends must lie in the
            // same system, or no such neighbour would be found and the result could not be
            // dereferenced.
            backbone.push_back(std::ranges::find_if(lastFirst, [&](Neighbour next) {
                                   return joinsRings(next.type) && systems_.together(atom, next.atom) &&
                                          routes_[next.atom].length < routes_[atom].length;
                               })->atom);
        }
    }

    void appendChain(int node, std::vector<int>& backbone)
    {
        while (node != none) {
            // Inside a ring system the path runs from the atom where the chain enters to the one
            // where the next node is attached. The last node adds just its entry atom, even if it
            // is a ring.
            const int entry = nodes_[node].entry, next = nodes_[node].branches[0].node;
            appendPath(entry, next == none ? entry : nodes_[next].anchor, backbone);
            node = next;
        }
    }

    std::span<const int> elements_;
    const BondTable& bonds_;
    Systems systems_;
    std::vector<Weight> ranks_; ///< 0 outside ring systems
    std::vector<Route> routes_;
    std::vector<Node> nodes_;
};

} // namespace

void orderByBackbone(std::span<const int> elements, const BondTable& bonds, RingDS& found)
{
    const FragmentOrder search = find_fragments(static_cast<int>(elements.size()), bonds, joinsRings);
    Backbones backbones(elements, bonds, search, found.rings);
    std::vector<bool> onBackbone(elements.size());

    found.fragments = search.fragments;
    found.atomOrder.clear();
    for (Fragment& fragment : found.fragments) {
        // At this point atomOrder is as long as fragment.first, because each earlier fragment has
        // written exactly its own atoms. The ranges taken over from the search therefore stay
        // valid.
        for (int atom : backbones.through(search.atomOrder[fragment.first])) {
            found.atomOrder.push_back(atom);
            onBackbone[atom] = true;
            ++fragment.backboneCount;
        }
        for (int k = fragment.first; k < fragment.end; ++k)
            if (!onBackbone[search.atomOrder[k]])
                found.atomOrder.push_back(search.atomOrder[k]);
        // Sorting to the end of the list touches this fragment alone, since later ones are not yet
        // appended.
        std::sort(found.atomOrder.begin() + fragment.first + fragment.backboneCount, found.atomOrder.end());
    }
}

} // namespace zq
