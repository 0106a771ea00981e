/*
 * Prints one column of relative energies for each step and stores the same figures in the property
 * dictionary. Both functions take the slot count from the first step, so `steps` must not be empty
 * and the steps must hold equally many energies.
 */
#include "mechanics3/conformer/post_job_summary.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/units.hpp"

namespace zq {
namespace {

void printSummary(std::span<const StepRanking> steps, int chosenSlot, double unitFactor)
{
    ZQ_printf("\n Multi-step Summary\n");
    ZQ_printf(" %5s ", "");
    for (const StepRanking& step : steps)
        ZQ_printf(" %10s ", step.label.c_str());
    ZQ_printf("\n");

    for (int slot = 0; slot < std::ssize(steps.front().energies); ++slot) {
        ZQ_printf(" %5d ", slot + 1);
        for (const StepRanking& step : steps) {
            // The mark is compared exactly and before scaling, since a multiplied mark would no
            // longer be recognized and would print as a huge energy.
            if (step.energies[slot] == StepRanking::notComputed)
                ZQ_printf(" %10s ", "    --     ");
            else
                ZQ_printf(" %10.4f ", step.energies[slot] * unitFactor);
        }
        if (slot == chosenSlot)
            ZQ_printf("  Final Result");
        ZQ_printf("\n");
    }

    // The two closing rows give, for each step, the largest Boltzmann share and the partition
    // function correction.
    ZQ_printf("%7s", "Low Conf");
    for (const StepRanking& step : steps)
        ZQ_printf("%7.1f %%   ", 100 * step.bestPopulation);
    ZQ_printf("\n%7s", " Del E");
    for (const StepRanking& step : steps)
        ZQ_printf(" %10.4f ", step.partitionCorr * unitFactor);
    ZQ_printf("\n\n");
}

// The values are stored in kcal/mol, unscaled, with notComputed left in place. Three steps over
// four slots give 6 statistics in pairs, 12 energies in runs of 4, and 3 labels.
void storeSummary(PropDict& dict, std::span<const StepRanking> steps, int chosenSlot)
{
    std::vector<double> statistics, energies;
    std::vector<std::string> labels;
    for (const StepRanking& step : steps) {
        statistics.insert(statistics.end(), {step.bestPopulation, step.partitionCorr});
        energies.insert(energies.end(), step.energies.begin(), step.energies.end());
        labels.push_back(step.label);
    }
    storeArray(dict, "CONFMULTI_STATS:STATIC", statistics, 2);
    storeArray(dict, "CONFMULTI_ENERS:STATIC", energies, static_cast<int>(steps.front().energies.size()));
    storeTexts(dict, "CONFMULTI_METHODS:STATIC", labels);
    storeScalar(dict, "CONFMULTI_LOWENTRY:STATIC", chosenSlot + 1);
}

} // namespace

void reportPostJobs(MmMolecule& m, std::span<const StepRanking> steps, int chosenSlot)
{
    if (m.printLevel == 1 || m.printLevel == 2)
        ZQ_printf("\n\n-----^^^^^ reset output ^^^^^-----\n");
    printSummary(steps, chosenSlot, unitFactors(m.runFlags2.energyUnit()).energy);
    storeSummary(m.propDict, steps, chosenSlot);
}

} // namespace zq
