// Finds the rings and fragments of a bond graph. Rings are all simple cycles up to a given size, not a
// smallest set: bicyclo[2.2.0]hexane has two four-rings and a six-ring.
#pragma once

#include "mechanics3/typing/fragments.hpp"
#include "mechanics3/typing/typing_input.hpp"

#include <zqmin/records/bond_table.hpp>
#include <zqmin/records/rings.hpp>

#include <span>

namespace zq {

enum class AtomOrder { None, Backbone };

/// The bonds that make rings, and the fragments counted with them.
constexpr bool joinsRings(BondType type)
{
    return isCovalent(type) || type == lonePairLink;
}

/// There is one element for each atom.
RingDS find_rings(std::span<const int> elements, const BondTable& bonds, int maxRingSize,
                  AtomOrder order = AtomOrder::None);

/// find_rings on `bonds` with the molecule's settings, printing what they ask for.
RingDS buildRingDS(const TypingInput& input, const BondTable& bonds);

/// Lists the fragments, where the atom order is known, and then the rings.
void printRings(const RingDS& found, const TypingInput& input);

} // namespace zq
