// Thins a conformer list by similarity: of the closest pair one member goes, then of the next closest.
#pragma once

#include "mechanics3/conformer/pruning.hpp"

namespace zq {

/// Frees slots until `maxKept` are left or, under the clustering prune methods, until no pair is within the
/// tolerance. The list is not compacted.
PruneResult pruneByClustering(MmMolecule& m, MolList& list);

} // namespace zq
