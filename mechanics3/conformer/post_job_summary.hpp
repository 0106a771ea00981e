// How the conformers ranked in the search and in each post-job after it.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <limits>
#include <span>
#include <string>
#include <vector>

namespace zq {

struct StepRanking {
    static constexpr double notComputed = std::numeric_limits<float>::max();

    std::string label;
    std::vector<double> energies; ///< by slot, in kcal/mol above the step's base
    double bestPopulation = 0;
    double partitionCorr = 0;
};

/// Prints the table and stores it under the CONFMULTI_ keys.
void reportPostJobs(MmMolecule& m, std::span<const StepRanking> steps, int chosenSlot);

} // namespace zq
