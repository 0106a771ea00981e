// Ranks substituents by the elements met in shells of growing depth, in the manner of the sequence rules
// (Cahn, Ingold and Prelog, Angew. Chem. Int. Ed. 5, 385). A multiple bond counts its far atom more often.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <span>
#include <vector>

namespace zq {

/// Sorts `atoms`, the substituents of `centre` (or of noAtom), highest first, and answers the number of
/// distinct ranks; -10 without bond lists. The walk does not go beyond the `excluded` atoms. `visited`
/// receives, for each substituent in the order given, a mark for every atom that it reaches.
int cmpAtoms(const Structure& structure, std::span<int> atoms, std::span<const int> excluded, int centre,
             std::vector<std::vector<bool>>* visited = nullptr);

} // namespace zq
