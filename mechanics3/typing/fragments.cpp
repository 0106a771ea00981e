/*
 * Walks each fragment with an explicit stack instead of recursion, while `parents` doubles as the
 * record of which atoms have been reached.
 */
#include "mechanics3/typing/fragments.hpp"

#include <ranges>
#include <utility>

namespace zq {
namespace {

constexpr int unreached = -2;

void find_frag(int start, const BondTable& bonds, bool (*follows)(BondType), FragmentOrder& found,
               std::vector<std::pair<int, int>>& pending)
{
    pending.emplace_back(start, noParent);
    while (!pending.empty()) {
        const auto [atom, parent] = pending.back();
        pending.pop_back();
        // An atom can wait on the stack several times, and the entry popped first sets its parent.
        // In a triangle 0-1-2 started at 0, atom 2 is reached from 1, and its older entry from 0
        // is dropped here.
        if (found.parents[atom] != unreached)
            continue;
        found.parents[atom] = parent;
        found.atomOrder.push_back(atom);
        // Pushing in reverse makes the stack yield neighbours in table order.
        for (const Neighbour& next : bonds.neighbours(atom) | std::views::reverse)
            if (!follows || follows(next.type))
                pending.emplace_back(next.atom, atom);
    }
}

} // namespace

FragmentOrder find_fragments(int atomCount, const BondTable& bonds, bool (*follows)(BondType))
{
    FragmentOrder found;
    found.parents.assign(atomCount, unreached);
    found.atomOrder.reserve(atomCount);
    std::vector<std::pair<int, int>> pending;
    for (int atom = 0; atom < atomCount; ++atom)
        if (found.parents[atom] == unreached) {
            const int first = static_cast<int>(found.atomOrder.size());
            find_frag(atom, bonds, follows, found, pending);
            found.fragments.push_back({.first = first, .end = static_cast<int>(found.atomOrder.size())});
        }
    return found;
}

} // namespace zq
