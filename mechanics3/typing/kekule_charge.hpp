// The formal charge that an atom's bonds alone imply, as one reads it off a structural formula.
#pragma once

#include <zqmin/records/bond_table.hpp>

#include <span>

namespace zq {

/// An atom's bonds by order.
struct BondCounts {
    int singles = 0, aromatics = 0, doubles = 0;
    int twoAndAHalf = 0; ///< transition-state bonds
    int triples = 0, quadruples = 0;
    int others = 0; ///< a host's own kind, which weighs like a single bond
};

/// Counts the bonds to real atoms.
BondCounts countBonds(int atom, std::span<const int> elements, const BondTable& bonds);

/// In e; 0 for elements other than C, N, O, P, S and Se. This is the host's getDefFormalCharge.
double kekuleCharge(int element, const BondCounts& bonds);

} // namespace zq
