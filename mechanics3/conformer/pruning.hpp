// Thins a conformer list: by NOE constraints, energy, Boltzmann share, duplicates and similarity.
#pragma once

#include "mechanics3/conformer/conformer_list.hpp"

#include <zqmin/records/flags.hpp>

namespace zq {

enum class PrunePass {
    Window = 0,
    Duplicates = 1,
    Cluster = 2, ///< down to `maxKept`, or by tolerance under the clustering prune methods
    Noe = 3,
    ZeroWindow = 4, ///< the lowest energy alone
    Binning = 5,    ///< not available
    BoltzmannShare = 6,
};
using PrunePasses = Flags<PrunePass>;

enum class PruneResult { Done = 1, OutOfMemory = -1, NotImplemented = -10 };

/// Runs the passes and compacts the list.
PruneResult filterMolList(MmMolecule& m, MolList& list, PrunePasses passes);

} // namespace zq
