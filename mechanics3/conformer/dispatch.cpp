/*
 * Takes a conformer job from its settings to a finished, pruned list. doConform seeds the random
 * numbers, lets the pharmacophore pretest end the job early, selects and plans the moves, and has
 * runMethod fill one MolList by the method that jobKind names. Searches go on to finishSearch,
 * which prunes, reports and ends the list, while profiles and fits skip it. The archive pointer
 * and the degenerate mappings live in the molecule's conformer state only while this runs.
 */
#include "mechanics3/conformer/dispatch.hpp"

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/conformer/conformer_state.hpp"
#include "mechanics3/conformer/finish.hpp"
#include "mechanics3/conformer/invariance.hpp"
#include "mechanics3/conformer/monte_carlo.hpp"
#include "mechanics3/conformer/populations.hpp"
#include "mechanics3/conformer/profile.hpp"
#include "mechanics3/conformer/pruning.hpp"
#include "mechanics3/conformer/search_plan.hpp"
#include "mechanics3/conformer/stereo.hpp"
#include "mechanics3/conformer/systematic.hpp"
#include "mechanics3/conformer/workers.hpp"
#include "mechanics3/jobfiles/earlier_archive.hpp"
#include "mechanics3/molecule/constraints.hpp"
#include "mechanics3/pharmacophore/pharmacophore_test.hpp"

#include <cstdlib>
#include <optional>

namespace zq {
namespace {

bool isProfile(JobKind kind)
{
    return kind == JobKind::EnergyProfile || kind == JobKind::ForceFieldFit;
}

bool isSearch(JobKind kind)
{
    return kind == JobKind::Systematic || kind == JobKind::MonteCarlo;
}

// ---- Before the search

/// The job's status, if the molecule's centres alone decide it.
std::optional<Status> pretestPharmacophore(MmMolecule& m)
{
    constexpr int noMatchPossible = -8;
    if (m.jobKind != JobKind::Systematic || !m.runFlags3.has(RunFlag3::PharmacophoreTest) ||
        m.runFlags3.has(RunFlag3::StructureTemplate))
        return std::nullopt;
    double score = 0;
    const int result =
        testPharmacaphore(&m, &score, true, m.printLevel - 1, false, m.jobOpts.pharmScaleSteps.front());
    // Zero or more lets the search go on, -8 ends the job as a success without conformers, and any
    // other negative answer fails it.
    if (result >= 0)
        return std::nullopt;
    if (result != noMatchPossible)
        return Status::Failed;
    if (m.printLevel != 0)
        ZQ_printf(" Exiting early because there are no possible matches\n");
    return Status::Ok;
}

void recordWhatMustStay(MmMolecule& m)
{
    createRS(m, RsMode::BondOrder);
    if (moveListsOf(m).oopRS.empty())
        createOopRS(m, OopMode::Strict);
    findRigidDblBonds(m);
}

// Turns the job into a Monte Carlo run that examines one conformer and does not optimize it. It
// runs after selectMoves and planSearch, which therefore still see the real jobKind. The change
// stays in the molecule, so a dry run of a profile no longer counts as one and goes through
// finishSearch.
void planDryRun(MmMolecule& m)
{
    m.jobKind = JobKind::MonteCarlo;
    m.runFlags.clear(RunFlag::Optimize);
    m.search.maxExamined = 1;
    m.search.pruneMethod = prune_method::byEnergy;
}

Status runMethod(MmMolecule& m, MolList& list)
{
    if (isSearch(m.jobKind) || isProfile(m.jobKind))
        prepareWorkers(m);
    // This refusal covers the two searches; profiles and the rotation test pass it.
    if (isSearch(m.jobKind) && m.search.subJobMode == SubJobMode::QuantumOnly) {
        ZQ_printf(" Only mechanics allowed for 'Equilibrium Conformer'.\n");
        return Status::Failed;
    }

    Search search{m, list};
    switch (m.jobKind) {
    case JobKind::Systematic:
        return doSystematic2(search);
    case JobKind::MonteCarlo:
        return doMonteCarlo(search);
    case JobKind::EnergyProfile:
    case JobKind::ForceFieldFit:
        return doDyncon(m, list);
    case JobKind::RotationTest:
        return doGlobalRotations(search);
    case JobKind::Reread:
        ZQ_printf("ReRead_CONFS not implmented\n");
        return Status::Failed;
    default:
        ZQ_printf("Unknown conformation method\n");
        return Status::Failed;
    }
}

// ---- After it

Status filter(MmMolecule& m, MolList& list, PrunePasses passes, const char* complaint)
{
    // NotImplemented is the one answer that counts as a failure here.
    if (filterMolList(m, list, passes) != PruneResult::NotImplemented)
        return Status::Ok;
    printText(complaint);
    return searchFailed;
}

Status pruneByEnergy(MmMolecule& m, MolList& list)
{
    PrunePasses passes{PrunePass::Window, PrunePass::Cluster};
    // Both extra passes are conditional: a kept fraction of 0 means no Boltzmann limit, and NOEs
    // count only if there are some and they are not ignored.
    passes.set(PrunePass::BoltzmannShare, m.search.keptFraction != 0);
    passes.set(PrunePass::Noe, !m.noeList.empty() && !m.runFlags3.has(RunFlag3::IgnoreNoes));
    const Status status = filter(m, list, passes, "Problem in final pass throught list\n");
    // The list is sorted even if the filter failed, because finishSearch still hands it to
    // endConform.
    sortMolList(list);
    return status;
}

Status prune(MmMolecule& m, MolList& list)
{
    using namespace prune_method;
    const int method = m.search.pruneMethod;
    if (method == byEnergy)
        return pruneByEnergy(m, list);
    // The methods are numbered in ranges, so the values of the constants matter: byEnergy alone,
    // then up to lastBinning, then up to bySurfaceArea. A number outside them only prints a
    // warning and leaves the list as it is.
    if (method > byEnergy && method <= lastBinning)
        return filter(m, list, {PrunePass::Window, PrunePass::Binning},
                      "Problem in binning pass throught list\n");
    if (method > lastBinning && method <= bySurfaceArea)
        return filter(m, list, {PrunePass::Cluster}, "Problem in cluster analysis\n");
    if (method != prune_method::none)
        ZQ_printf(" Unexpected prune method %d... pruning is not done correctly!\n", method);
    return Status::Ok;
}

void printOutcome(const MmMolecule& m, const MolList& list)
{
    if (m.search.maxExamined == 1)
        ZQ_printf("  Only 1 conformer\n");
    if (m.search.searchRequested)
        return;
    const UnitFactors unit = unitFactors(m.runFlags2.energyUnit());
    if (list.count() == 0)
        ZQ_printf("   No conformers remain.\n\n");
    else if (list.count() == 1)
        ZQ_printf("  Only 1 conformer remains.  Energy %12.4f %s\n", list.minEnergy * unit.energy,
                  unit.label);
    else
        ZQ_printf("  Lowest energy conformation %12.4f %s\n", list.minEnergy * unit.energy, unit.label);
}

Status finishSearch(MmMolecule& m, MolList& list)
{
    removeZeros(list);
    // This works on the list before pruning, so it includes conformers that pruning may drop.
    statThermoMolList(m, list);
    const Status pruning = prune(m, list);
    if (m.messageLevel() > 0)
        printOutcome(m, list);
    if (list.count() == 0)
        return Status::Ok;
    const Status ending = endConform(m, list);
    // endConform runs even after a failed pruning, whose status then takes precedence over its
    // own.
    return failed(pruning) ? pruning : ending;
}

} // namespace

Status doConform(MmMolecule& m)
{
    // Seeding for each job makes the std::rand sequence start from the job's own seed, whatever
    // ran before it.
    std::srand(m.randomSeed);
    m.runResult.clear(ResultFlag::SoftKilled);
    if (const std::optional<Status> decided = pretestPharmacophore(m))
        return *decided;
    if (failed(selectMoves(m)) || failed(planSearch(m)))
        return Status::Failed;
    recordWhatMustStay(m);
    if (m.runFlags3.has(RunFlag3::DryRun))
        planDryRun(m);

    // A search of its own writes its best conformer so far over the job's archive, which a failure puts
    // back.
    std::optional<EarlierArchive> earlier;
    if (m.search.searchRequested)
        earlier.emplace(pathOf("ARCHIVE", m.fileNameContext));
    ConformerState& state = m.conformerState.get();
    // The pointer leads to a local object, so it must be reset before this function returns.
    state.earlierArchive = earlier ? &*earlier : nullptr;
    MolList list;
    const int usersConstraints = m.consCount();
    Status status = runMethod(m, list);
    // Constraints added by the method follow the user's, so cutting the count back removes just
    // those: 2 of the user's and 1 added make 3, cut back to 2. This happens after a failure too,
    // and before finishSearch.
    if (m.consCount() > usersConstraints)
        ignoreStatus(truncateConstraints(m, usersConstraints), "the count lies below the current one");
    if (!failed(status) && !isProfile(m.jobKind))
        status = finishSearch(m, list);
    state.degenMappings = {};
    state.earlierArchive = nullptr;
    // The status includes that of finishSearch, so a failed pruning also keeps the earlier archive
    // from being given up.
    if (earlier && !failed(status))
        earlier->release();
    return status;
}

} // namespace zq
