// A run that aligns its molecule on a pharmacophore tests the match as it goes, and gives up once it is lost.
#pragma once

#include <zqmin/records/molecule.hpp>

namespace zq {

inline bool isAligning(const MmMolecule& m)
{
    return m.runFlags2.has(RunFlag2::AlignPharmacophore);
}

// Each answers NotConverged when nothing matches.

/// Stands in for the whole run when nothing is to be optimized.
Status matchWithoutOptimizing(MmMolecule& m);
Status matchBeforeThaw(MmMolecule& m);
/// `stage` counts from 0.
Status matchAfterThawStage(MmMolecule& m, int stage);
/// Stores the best match and its score.
Status matchFinalGeometry(MmMolecule& m);

} // namespace zq
