// The renumberings of a molecule that exchange topologically equivalent atoms and keep its bonds.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <span>
#include <vector>

namespace zq {

/// The image of every atom. An empty map leaves each atom where it is.
using AtomMap = std::span<const int>;

inline int imageOf(AtomMap map, int atom)
{
    return map.empty() ? atom : map[atom];
}

/// Made on the first need of a search, and good while the bonds and the frozen atoms stay as they are.
struct DegenMappings {
    bool searched = false;
    std::vector<bool> hasEquivalents = {};   ///< by atom; empty when there are no rows
    std::vector<std::vector<int>> rows = {}; ///< each an AtomMap; the identity is not among them

    bool isDegenerate(int atom) const { return !hasEquivalents.empty() && hasEquivalents[atom]; }
};

/// For each atom, the others that are equivalent to it.
using EquivalentLists = std::vector<std::vector<int>>;

/// Fills the `degenMappings` of the molecule's conformer state and answers the number of rows.
int findDegenMappings(MmMolecule& m);

/// The molecule's mappings, found now if they have not been looked for.
const DegenMappings& degenMappingsOf(MmMolecule& m);

/// How much the duplicate tests tell: PRINT_SIM, or the print level above `quietUpTo`.
int similarityDebugLevel(const MmMolecule& m, int quietUpTo);

} // namespace zq
