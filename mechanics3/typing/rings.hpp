// Finds the rings and fragments of a bond graph. Rings are all simple cycles up to a given size, not a
// smallest set: bicyclo[2.2.0]hexane has two four-rings and a six-ring.
#pragma once

#include "mechanics3/typing/typing_input.hpp"

#include <zqmin/records/bond_table.hpp>
#include <zqmin/records/rings.hpp>

#include <span>
#include <vector>

namespace zq {

enum class AtomOrder { None, Backbone };

/// Follows covalent bonds and lone-pair links. There is one element for each atom.
RingDS find_rings(std::span<const int> elements, const BondTable& bonds, int maxRingSize,
                  AtomOrder order = AtomOrder::None);

/// find_rings on `bonds` with the molecule's settings, printing what they ask for.
RingDS buildRingDS(const TypingInput& input, const BondTable& bonds);

/// Lists the fragments, where the atom order is known, and then the rings.
void printRings(const RingDS& found, const TypingInput& input);

struct FragmentOrder {
    std::vector<Fragment> fragments;
    std::vector<int> atomOrder; ///< each fragment depth first from its lowest atom
};

/// Follows every entry of the table, whatever its type.
FragmentOrder find_fragments(int atomCount, const BondTable& bonds);

} // namespace zq
