// Hands one molecule directory to the back-end driver, and takes its results back.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <string>

namespace zq {

/// The method, the task and the keywords that the molecule hands on.
std::string setSubKeys(const MmMolecule& m);

/// Where a job keeps the molecule of a passing sub-job. Workers count from 1, and each has its own.
std::string scratchDirectory(const MmMolecule& m, int workerNumber = 0);

enum class SubJobKind {
    Candidate = 0, ///< this and the next bring coordinates, energy and Hessian back into the molecule
    PostJob = 1,
    Properties = 2,
    Final = 3,
};

/// Answers 0 or a SUB_JOB_ code of <zqmin/sub_jobs.h>. The molecule's final energy is `failedEnergy` unless
/// a result was read back, which of the failures only SUB_JOB_NOT_CONVERGED has.
int submitMol(MmMolecule& m, const std::string& directory, SubJobKind kind);

/// Prints the sub-job's output file, framed by its status.
void dumpSubOutput(const std::string& directory, int status);

} // namespace zq
