/*
 * Removes conformers from a list in stages, from cheap tests on single conformers to comparisons
 * between them. filterMolList drives the passes: a pass vacates slots in place, and removeZeros
 * then closes the gaps before the pairwise work and again at the end. The passes share the list's
 * minEnergy as their reference, which is why the NOE pass, the one here that can raise it, has to
 * come before the energy window and the Boltzmann share.
 */
#include "mechanics3/conformer/pruning.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/conformer/clustering.hpp"
#include "mechanics3/conformer/duplicates.hpp"
#include "mechanics3/conformer/populations.hpp"
#include "mechanics3/jobfiles/job_scratch.hpp"

#include <zqmin/sub_jobs.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace zq {
namespace {

/// kcal/mol at room temperature. The population analysis has a value of its own.
constexpr double pruningKT = 0.592453865;

// A conformer stays if its count of NOEs equals the number of constraints in the molecule; one
// short is enough to lose the slot.
void pruneByNoes(const MmMolecule& m, MolList& list)
{
    int removed = 0;
    double lowest = failedEnergy;
    for (Conformer& conformer : list.slots) {
        if (!conformer.occupied())
            continue;
        if (conformer.info.noeCount == std::ssize(m.noeList)) {
            lowest = std::min(lowest, conformer.energy);
        } else {
            conformer.vacate();
            ++removed;
        }
    }
    if (removed == 0)
        return;
    ZQ_printf("  Removed %d molecules due to NOE constraint\n", removed);
    // If the former minimum was among the removed, later passes would measure from a conformer
    // that is gone. The reference therefore moves up to the lowest survivor, unless no survivor
    // has a valid energy.
    if (lowest > list.minEnergy && lowest != failedEnergy) {
        list.minEnergy = lowest;
        ZQ_printf("  .... Using new low energy %13.4f\n",
                  lowest * unitFactors(m.runFlags2.energyUnit()).energy);
    }
}

/// Never takes the last conformer.
void pruneByWindow(MolList& list, double window, bool report)
{
    constexpr int shortList = 5;
    // The term relative to the minimum keeps near ties from being split by rounding, even with a
    // window of 0. Short lists get half as much again: with a window of 10, a minimum of -100 and
    // four slots the width is (10 + 0.001) * 1.5 = 15.0015.
    const double width = (window + 1e-5 * std::abs(list.minEnergy)) * (list.count() < shortList ? 1.5 : 1);
    const int before = list.occupiedCount();
    int removed = 0;
    for (Conformer& conformer : list.slots) {
        // Conformers whose energy is marked as failed are not judged by the window and stay.
        const bool isOutside = conformer.energy != failedEnergy && conformer.energy > list.minEnergy + width;
        // Of three occupied slots at most two can go, as the test fails once removed + 1 reaches
        // three.
        if (conformer.occupied() && isOutside && removed + 1 < before) {
            conformer.vacate();
            ++removed;
        }
    }
    if (removed > 0 && report)
        ZQ_printf("  Removed %d molecules outside of energy window.\n", removed);
}

/// Keeps the most populated conformers, up to the one that carries their share over `wantedShare`.
void pruneByPopulation(MolList& list, double wantedShare, bool report)
{
    struct Weighted {
        Conformer* conformer;
        double weight;
    };
    std::vector<Weighted> ranking;
    double total = 0;
    for (Conformer& conformer : list.slots) {
        // Measuring from the minimum keeps the exponent small; the lowest conformer weighs 1. A
        // vacant slot weighs 0 and so adds nothing to the total.
        const double weight =
            conformer.occupied() ? std::exp(-(conformer.energy - list.minEnergy) / pruningKT) : 0;
        if (weight > 0)
            ranking.push_back({&conformer, weight});
        total += weight;
    }
    // Being stable, the sort leaves conformers of equal weight in list order, so the cut between
    // them is reproducible.
    std::ranges::stable_sort(ranking, std::greater{}, &Weighted::weight);

    double share = 0;
    int removed = 0;
    for (const auto [conformer, weight] : ranking) {
        // The share is tested before the conformer's own part is added, so the one that crosses
        // the limit is kept. Energies of 0, 1 and 2 kT give shares of 0.665, 0.245 and 0.090; with
        // 0.9 wanted, the first two reach 0.910 and the third goes.
        if (share > wantedShare) {
            conformer->vacate();
            ++removed;
        } else {
            share += weight / total;
        }
    }
    if (removed > 0 && report)
        ZQ_printf(
            "  Removed %d molecules which did not contribute to %.3f %% of the Boltzmann distribution (%.2f)\n",
            removed, 100 * share, populationTemperature);
}

void pruneDuplicates(MmMolecule& m, MolList& list)
{
    int removed = 0;
    for (auto kept = list.slots.begin(); kept != list.slots.end(); ++kept) {
        // The earlier of two alike conformers stays. A slot that was vacated on the way removes
        // nothing itself: if B resembles both A and C, but A does not resemble C, then B goes and
        // C stays.
        for (auto later = kept + 1; kept->occupied() && later != list.slots.end(); ++later) {
            if (later->occupied() &&
                isDup(m, kept->xyz, later->xyz, kept->energy, later->energy) != Likeness::Distinct) {
                later->vacate();
                ++removed;
            }
        }
    }
    if (removed > 0)
        ZQ_printf("  Removed %d duplicate molecules.\n", removed);
}

void pruneOneByOne(const MmMolecule& m, MolList& list, PrunePasses passes)
{
    const SearchSettings& search = m.search;
    const bool report = !search.searchRequested || m.printLevel >= 2 || passes.has(PrunePass::Binning);
    if (passes.has(PrunePass::Noe) && !m.noeList.empty())
        pruneByNoes(m, list);
    // If both window passes are asked for, the zero window wins and the search's own width is
    // ignored.
    if (passes.hasAny({PrunePass::Window, PrunePass::ZeroWindow}))
        pruneByWindow(list, passes.has(PrunePass::ZeroWindow) ? 0 : search.energyWindow, report);
    // A fraction of 0 or of 1 and above turns the pass off, as does a list of two slots or fewer.
    if (passes.has(PrunePass::BoltzmannShare) && search.keptFraction > 0 && search.keptFraction < 1 &&
        list.count() > 2)
        pruneByPopulation(list, search.keptFraction, report);
}

/// A plain task search reports only its best conformer.
bool listIsAResult(const MmMolecule& m)
{
    return !m.search.searchRequested || m.search.saveInPropArc != saved_conformers::none ||
           m.runFlags3.has(RunFlag3::PostJob);
}

} // namespace

PruneResult filterMolList(MmMolecule& m, MolList& list, PrunePasses passes)
{
    const int original = list.occupiedCount();
    storeScalar(m.propDict, "CONF_STRUCTS", original);
    showAnalysis(m, "Pruning List");
    if (m.printLevel >= 1)
        ZQ_printf("  Pruning list starting with %d molecules out of %d\n", original, list.count());

    pruneOneByOne(m, list, passes);
    // Compacting here spares the pairwise passes the vacated slots.
    removeZeros(list);
    if (passes.has(PrunePass::Duplicates))
        pruneDuplicates(m, list);
    // A clustering that does not end in Done stops the run at once, with the removals of the
    // earlier passes already made.
    if (passes.has(PrunePass::Cluster))
        if (const PruneResult result = pruneByClustering(m, list); result != PruneResult::Done)
            return result;
    removeZeros(list);

    // The other passes have been applied and the list compacted by the time this request is
    // refused.
    if (passes.has(PrunePass::Binning)) {
        ZQ_printf("Pruning by binning area not implemented\n");
        return PruneResult::NotImplemented;
    }
    if (listIsAResult(m) && m.printLevel >= 1)
        ZQ_printf("  Keeping %d conformations.  (%d original)\n", list.count(), original);
    return PruneResult::Done;
}

} // namespace zq
