// What the planner needs to know of a molecule, all of which follows from its element counts.
#pragma once

#include <zqmin/planner.h>

#include <span>

namespace zq {

/// Element counts run over the atomic numbers 0 to 102.
inline constexpr int elementCountLength = 103;

struct Composition {
    AtomRowCounts rows{};
    int atoms = 0;
    int unusualAtoms = 0; ///< other than H, C, N, O, F, S, Cl, Br and I
    double weight = 0;    ///< g/mol
};

Composition compositionOf(std::span<const int> elementCounts);

} // namespace zq
