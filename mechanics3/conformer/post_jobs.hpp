// Further jobs on every conformer of a finished search: their properties, or a chain of post-jobs that
// ranks them again by better methods.
#pragma once

#include "mechanics3/conformer/conformer_list.hpp"

#include <string>

namespace zq {

struct FurtherJobs {
    std::string line = {};     ///< the keywords of the last pass
    int failedConformers = 0;  ///< those that failed in any pass; all of them if a pass gave no result
    int failedSubJobs = 0;     ///< of a chain
    double baseEnergy = 0;     ///< a chain leaves the list's energies relative to this
    bool hasArchive = false;   ///< the chosen conformer's is in the job's "TMPARC3" file
    Status ended = Status::Ok; ///< the failure that stopped the chain, after its exit call returned
};

/// Writes the conformer directories and, unless properties are skipped, submits each of them.
FurtherJobs runPropertyPass(MmMolecule& m, MolList& list);

/// Conformers that fail or are cut lose their slots. The results of the best go into the molecule's
/// dictionary.
FurtherJobs runPostJobs(MmMolecule& m, MolList& list);

/// Runs `doMech` as a plain minimization in the given mode. True if it left a result, converged or not.
bool runMechanicsJob(MmMolecule& m, int mode);

} // namespace zq
