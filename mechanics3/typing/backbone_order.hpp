// Orders the atoms of each fragment along its backbone: the longest chain, with a ring system counted as one
// link and heavier end groups preferred. The line notation starts from it.
#pragma once

#include <zqmin/records/bond_table.hpp>
#include <zqmin/records/rings.hpp>

#include <span>

namespace zq {

/// Fills the fragments and the atom order of `found`, whose rings are known.
void orderByBackbone(std::span<const int> elements, const BondTable& bonds, RingDS& found);

} // namespace zq
