// Splits a bond graph into its connected parts by depth-first search.
#pragma once

#include <zqmin/records/bond_table.hpp>
#include <zqmin/records/rings.hpp>

#include <vector>

namespace zq {

constexpr int noParent = -1;

struct FragmentOrder {
    std::vector<Fragment> fragments; ///< in the order of their lowest atoms
    std::vector<int> atomOrder; ///< each fragment from its lowest atom, in the order the search reached them
    std::vector<int> parents;   ///< for each atom, the one it was reached from
};

/// Follows the bonds that `follows` accepts; without it, every entry of the table whatever its type.
FragmentOrder find_fragments(int atomCount, const BondTable& bonds, bool (*follows)(BondType) = nullptr);

} // namespace zq
