// One point of an energy profile: a constrained minimization, in this process or by the back-end driver.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <string>
#include <vector>

namespace zq {

/// What all the steps of a profile have in common.
struct StepRecipe {
    bool inProcess = false;
    std::string keywords;                  ///< of a sub-job
    std::vector<std::string> wordsToBlank; ///< serve the step only, and are taken out of the input it leaves
};

/// The job's directory.
std::string profileBaseDirectory(const MmMolecule& m);
/// "Profile.N" in there, N being `step` + 1.
std::string stepDirectory(const MmMolecule& m, int step);

/// Relaxes the molecule under its constraints. Answers 0, SUB_JOB_NOT_CONVERGED, or the code of a failure,
/// which leaves the coordinates as they were and `failedEnergy` as the energy.
int do1Step(MmMolecule& m, int step, const StepRecipe& recipe);

/// A step handed to a worker thread.
struct StepOrder {
    ParLoopInfo* loop = nullptr;
    int slot = 0;
    int step = 0;
    const StepRecipe* recipe = nullptr;
};

/// The body of a worker thread: runs a StepOrder on its slot's molecule, and posts the status to the loop.
void* doThread(void* stepOrder);

} // namespace zq
