/*
 * Recalculates the conformers that a search found, with one further method after another, or runs
 * a property job on them. In a chain, each step takes its keywords, computes the occupied slots by
 * force field or by sub-job, writes the new geometries and energies back into the list, and ranks
 * them. If the step has a sequel, the worse conformers are vacated and the rest go on. The
 * molecule serves as the work space for each conformer in turn, so its coordinates and energy are
 * those of the last one computed. After the last step the chosen conformer's files and properties
 * are taken over.
 */
#include "mechanics3/conformer/post_jobs.hpp"

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/saved_value.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/conformer/conformer_state.hpp"
#include "mechanics3/conformer/directories.hpp"
#include "mechanics3/conformer/geometry_moves.hpp"
#include "mechanics3/conformer/populations.hpp"
#include "mechanics3/conformer/post_job_step.hpp"
#include "mechanics3/conformer/post_job_summary.hpp"
#include "mechanics3/conformer/sub_job.hpp"
#include "mechanics3/jobfiles/job_scratch.hpp"
#include "mechanics3/jobfiles/molecule_directory.hpp"
#include "mechanics3/keywords/keyword_step.hpp"
#include "mechanics3/molecule/dev_flags.hpp"

#include <zqmin/conformers.h>
#include <zqmin/runtime/exit.h>
#include <zqmin/runtime/system.h>
#include <zqmin/sub_jobs.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace zq {
namespace {

/// Tells the job monitor of the first and last conformer, and of others every few seconds.
class PassMonitor {
public:
    // A call that answers true also restarts the clock. If slot 0 is reported, slot 1 two seconds
    // later is not, but slot 2 after four seconds is.
    bool isDue(int slot, int count)
    {
        constexpr double interval = 3;
        const double now = elaptime_();
        if (slot != 0 && slot != count - 1 && now - lastUpdate_ <= interval)
            return false;
        lastUpdate_ = now;
        return true;
    }

private:
    double lastUpdate_ = 0;
};

void writeConformers(MmMolecule& m, MolList& list, const std::string& line)
{
    // A flat conformer could hold the optimizer of the next job on a saddle point.
    if (m.runFlags3.has(RunFlag3::SkipProperties)) {
        int changed = 0;
        // The coordinates are changed in the list itself, so this has to come before the list is
        // written.
        for (Conformer& conformer : list.slots)
            changed += breakFlatBonds(m, conformer.xyz) > 0;
        if (changed > 0 && m.printLevel >= 2)
            ZQ_printf("  Broke symmetry in %d structures\n", changed);
    }
    rewriteList(m, list, line.c_str());
}

// ---- What the chosen conformer's sub-job left

/// The eighth column of an archive's third line is not 0 when the job stopped short of its end.
bool isCheckpoint(const std::string& archivePath)
{
    // Columns are four characters wide, so the eighth begins at index 28. A line that is too
    // short, or a field without a number, counts as a finished job.
    constexpr std::size_t markColumn = 28, markWidth = 4;
    File archive(archivePath, "r");
    std::string line;
    for (int number = 1; number <= 3; ++number)
        archive.readLine(line);
    return line.size() > markColumn && leadingInt(line.substr(markColumn, markWidth)).value_or(0) != 0;
}

void appendOutput(MmMolecule& m, const std::string& directory, int number)
{
    File log(jobFileOf(m, "VOUT"), "a");
    log.print("\n\n --------------------------------------- \n");
    log.print(" ------ output from conformer %3d ------ \n\n", number);
    log.write(readWholeFile(pathIn(directory, "OUT")).value_or(""));
    if (m.runFlags2.has(RunFlag2::KeepVerbose) || isCheckpoint(pathIn(directory, "ARCHIVE"))) {
        log.print("\n\n --------------------------------------- \n");
        log.print(" -- verbose output from conformer %3d -- \n\n", number);
        log.write(readWholeFile(pathIn(directory, "VOUT")).value_or(""));
    } else {
        // Stored when the verbose text is left out, that is, for a job that ran to its end without
        // KeepVerbose.
        storeScalar(m.propDict, "PRUNE_VERBOSE", -1.0);
    }
}

void copyProperties(const std::string& directory, PropDict& dict)
{
    constexpr const char* names[] = {
        "GRADIENT",           "DRVTIME",      "DBE",          "DUAL_BASIS_ECORR",
        "PRE_DBE_E",          "QM_DIPOLE",    "QM_QUADPOLE",  "QM_OCTPOLE",
        "NMR_SHIFTS",         "NMR_SHIFTS_6", "NMR_SHIFTS_1", "MULTI_STEP_ENERGIES",
        "GX_STEPS_COMPLETED", "T1_ENERGY",
    };
    // Names that the sub-job did not store are passed over, and `dict` keeps what it had under
    // them.
    if (const auto properties = readDirectoryProperties(directory))
        for (const char* name : names)
            if (const PropEntry* entry = findProperty(*properties, name))
                storeEntry(dict, *entry);
}

// ---- The chain

/// A method that cannot treat the first conformer will not treat the others. It leaves the archive of the
/// job before it, and answers the failure that ends the search, or Ok if it goes on.
Status giveUpOnFirstPostJob(MmMolecule& m, const std::string& directory, int status)
{
    ZQ_printf("\n ..Problem detected on 1st 'post-job'. \n\n");
    // This status has to be caught before the others, since it is the one that lets the chain go
    // on.
    if (status == SUB_JOB_NOT_CONVERGED) {
        ZQ_printf("\n Out of cycle detected on 1st 'post-job'.  Geometry probably bad\n");
        return Status::Ok;
    }
    dumpSubOutput(directory, status);
    restoreEarlierArchive(m);
    // A negative status means that the job was not submitted; it is printed without its sign, so
    // -2 appears as 2.
    if (status < 0) {
        exitZQf(code(Status::SubJobNotSubmitted),
                "Submission problem (%d) with 1st 'post-job' in conformation analysis module", -status);
        return Status::SubJobNotSubmitted;
    }
    exitZQf(code(Status::PostJobFailed), "problem with 1st 'post-job' in conformation analysis module (%d)",
            status);
    return Status::PostJobFailed;
}

// Runs the steps over one list. `rankings` has one entry for the search and one for each step
// begun, and its last entry belongs to the current step. `chosen` and `baseEnergy` are set anew in
// each step, while hasFailed and the counters run through the whole chain.
class PostJobChain {
public:
    PostJobChain(MmMolecule& molecule, MolList& conformers)
        : m(molecule), list(conformers), hasFailed(list.slots.size())
    {
    }

    FurtherJobs run()
    {
        recordSearch();
        do {
            // When the chain breaks off, all conformers are reported as failed. Past this line
            // `chosen` has a value, which rank and the code after the loop rely on.
            if (!beginStep() || !recalculateAll())
                return outcome(list.count());
            rank();
        } while (step.hasSequel);

        reportPostJobs(m, rankings, *chosen);
        m.hessian.clear(); // it is that of the conformer that came last
        if (!step.inProcess)
            takeOverResults();
        // A slot counts once here however many steps it failed in, whereas failedSubJobs counts
        // each job.
        return outcome(static_cast<int>(std::ranges::count(hasFailed, true)));
    }

private:
    FurtherJobs outcome(int failedConformers) const
    {
        return {step.line, failedConformers, failedSubJobs, baseEnergy, hasArchive, ended};
    }

    // The energies start as notComputed, so slots that are vacant or fail need no further care.
    // The reference is good until the next call, which may move the vector's contents.
    StepRanking& addRanking(std::string_view label)
    {
        constexpr std::size_t longestLabel = 31;
        rankings.push_back({std::string(label.substr(0, longestLabel)),
                            std::vector(list.slots.size(), StepRanking::notComputed)});
        return rankings.back();
    }

    // Copies what the list holds at this moment, so the statistics must have been computed for the
    // current energies.
    void recordStatistics()
    {
        rankings.back().bestPopulation = list.bestPopulation;
        rankings.back().partitionCorr = list.partitionCorr;
    }

    void recordSearch()
    {
        StepRanking& search = addRanking(m.ffDisplayName.empty() ? "Mechanics" : m.ffDisplayName);
        for (int slot = 0; slot < list.count(); ++slot)
            if (list.slots[slot].occupied())
                search.energies[slot] = list.slots[slot].energy - list.minEnergy;
        recordStatistics();
    }

    bool beginStep()
    {
        constexpr int mostSteps = 9;
        // The index starts at -1, so steps 0 to 8 may run and a tenth is refused.
        if (++stepIndex >= mostSteps) {
            restoreEarlierArchive(m);
            exitZQf(code(Status::BadKeyword), "ERROR: too many post jobs %d\n", stepIndex);
            ended = Status::BadKeyword;
            return false;
        }
        step = takePostJobStep(m, stepIndex);
        addRanking(step.label);
        if (stepIndex == 0)
            writeConformers(m, list, step.line);
        else
            updateListInputFile(m, list, step.line.c_str());
        removeMoleculeDirectory(scratchDirectory(m));

        // A force field runs on this molecule, which therefore needs the keywords itself. If they
        // fail, `ended` stays Ok.
        if (step.inProcess && failed(applyKeywords(m, step.line)))
            return false;
        if (m.printLevel >= 1)
            ZQ_printf("\nRecalculating each molecule At '%s'\n", step.line.c_str());
        return true;
    }

    /// False if no conformer gave a result.
    bool recalculateAll()
    {
        const SavedValue energy(m.finalEnergy);
        m.runFlags.clear(RunFlag::IsomerCheck);
        // An empty `chosen` tells keepResult that the next result is the first of this step.
        chosen.reset();
        PassMonitor monitor;
        for (int slot = 0; slot < list.count() && !failed(ended); ++slot) {
            // Asked for vacant slots too, so the last one is reported even when it holds no
            // conformer.
            if (monitor.isDue(slot, list.count()))
                showAnalysis(m, strprintf("Recalculating %d of %d", slot + 1, list.count()));
            if (list.slots[slot].occupied())
                recalculate(slot);
        }
        return chosen.has_value() && !failed(ended);
    }

    void recalculate(int slot)
    {
        // A vacated slot is skipped in the later steps. A sub-job that ran out of cycles comes
        // through the first branch, although computeBySubJob has marked its slot as failed.
        if (step.inProcess ? computeInProcess(slot) : computeBySubJob(slot)) {
            keepResult(slot);
        } else {
            list.slots[slot].vacate();
            hasFailed[slot] = true;
        }
        constexpr int dotsPerLine = 20;
        if (m.printLevel >= 1)
            printText(slot % dotsPerLine == 0 ? "\n   ." : ".");
    }

    bool computeInProcess(int slot)
    {
        adoptConformer(m, list.slots[slot]);
        return runMechanicsJob(m, 0);
    }

    /// A job that ran out of cycles counts as failed, but its result is ranked.
    bool computeBySubJob(int slot)
    {
        const std::string& directory = list.dirPaths[slot];
        adoptConformer(m, list.slots[slot]); // an archive has no place for dummy atoms
        const int status = submitMol(m, directory, SubJobKind::PostJob);
        if (status == 0) {
            anySucceeded = true;
            return true;
        }
        ++failedSubJobs;
        hasFailed[slot] = true;
        if (devFlag(DevFlag::LogSubJobErrors)) {
            dumpSubOutput(directory, status);
            ZQ_printf("DEBUG: filePath '%s'\n", directory.c_str());
        }
        // This applies until the first success, not just to slot 0. If slot 0 runs out of cycles
        // the chain goes on, but if slot 1 then fails in another way, `ended` is set and the loop
        // over the slots stops.
        if (stepIndex == 0 && !anySucceeded)
            ended = giveUpOnFirstPostJob(m, directory, status);
        return status == SUB_JOB_NOT_CONVERGED;
    }

    void keepResult(int slot)
    {
        // Energies are kept relative to the first result of the step. Results of -100, -102.5 and
        // -99 give differences of 0, -2.5 and 1, and the second slot is chosen. On a tie the
        // earlier slot stays.
        if (!chosen) {
            baseEnergy = m.finalEnergy;
            const UnitFactors unit = unitFactors(step.unit);
            if (m.printLevel >= 1)
                ZQ_printf("  Base Energy is %18.5f %s\n", baseEnergy * unit.energy, unit.label);
        }
        Conformer& conformer = list.slots[slot];
        conformer.xyz = m.xyz;
        conformer.energy = rankings.back().energies[slot] = storableEnergy(m.finalEnergy - baseEnergy);
        if (!chosen || conformer.energy < list.slots[*chosen].energy)
            chosen = slot;
    }

    void rank()
    {
        storeScalar(m.propDict, "CONF_SELECTED:STATIC", *chosen + 1);
        if (m.printLevel >= 1)
            ZQ_printf("\n\nRecalculating statistics with new energies\n");
        // The slot energies now count from a new base, so the list is brought up to date before
        // statThermoMolList reads its minEnergy.
        statMolList(m, list);
        std::vector<int> order;
        statThermoMolList(m, list, &order);
        recordStatistics();
        if (!step.hasSequel)
            return;

        // At least one slot is occupied here, so the bounds of the clamp are in order. The
        // occupied slots come first in `order`: with 12 ranked and 5 kept, places 5 to 11 are
        // vacated, and the chosen slot, at place 0, stays.
        const int ranked = list.occupiedCount(), kept = std::clamp(m.search.maxKept, 1, ranked);
        for (int place = kept; place < ranked; ++place)
            list.slots[order[place]].vacate();
        ZQ_printf(" Dropping %d molecules\n", ranked - kept);
    }

    void takeOverResults()
    {
        const std::string& directory = list.dirPaths[*chosen];
        hasArchive = copyFile(pathIn(directory, "ARCHIVE").c_str(), jobFileOf(m, "TMPARC3").c_str()) == 0;

        // Adding the base back gives the total energy in kcal/mol. FINALSTEP_E is stored in that
        // unit, T1_ENERGY in hartrees.
        const double energy = baseEnergy + list.slots[*chosen].energy;
        if (step.line.starts_with("OPT T1"))
            storeScalar(m.propDict, "T1_ENERGY:STATIC", energy / kcalPerHartree);
        const UnitFactors unit = unitFactors(m.runFlags2.energyUnit());
        ZQ_printf("\n Final Energy %18.5f %s (Conformer #%d)\n\n", energy * unit.energy, unit.label,
                  *chosen + 1);
        storeScalar(m.propDict, "FINALSTEP_E:STATIC", energy);
        storeScalar(m.propDict,
                    strprintf("FINALSTEP_%s_E:STATIC", std::string(trim(rankings.back().label)).c_str()),
                    energy);

        appendOutput(m, directory, *chosen + 1);
        copyProperties(directory, m.propDict);
    }

    MmMolecule& m;
    MolList& list;
    std::vector<StepRanking> rankings; ///< the search, then each step
    std::vector<bool> hasFailed;       ///< by slot
    int failedSubJobs = 0;
    bool anySucceeded = false;
    Status ended = Status::Ok; ///< a failure that stops the chain
    bool hasArchive = false;

    // Of the current step.
    int stepIndex = -1;
    PostJobStep step;
    double baseEnergy = 0; ///< of the first conformer that gave a result
    std::optional<int> chosen;
};

int submitPropertyJobs(MmMolecule& m, const MolList& list)
{
    ZQ_printf("\nCalculating properties ...\n");
    const SavedValue energy(m.finalEnergy);
    m.runFlags.clear(RunFlag::IsomerCheck);
    PassMonitor monitor;
    int failures = 0;
    for (int slot = 0; slot < list.count(); ++slot) {
        if (monitor.isDue(slot, list.count()))
            showAnalysis(m, strprintf("Property %d of %d", slot + 1, list.count()));
        // A failed job is counted and the pass goes on with the next slot.
        failures += submitMol(m, list.dirPaths[slot], SubJobKind::Properties) != 0;
    }
    return failures;
}

} // namespace

FurtherJobs runPropertyPass(MmMolecule& m, MolList& list)
{
    FurtherJobs pass{.line = setSubKeys(m)};
    // The list is written even if the property jobs are then skipped.
    writeConformers(m, list, pass.line);
    removeMoleculeDirectory(scratchDirectory(m));
    if (m.runFlags3.has(RunFlag3::SkipProperties) || m.runFlags.has(RunFlag::Interactive))
        ZQ_printf("\nSkipping properties calculation\n");
    else
        pass.failedConformers = submitPropertyJobs(m, list);
    storeScalar(m.propDict, "CONF_SELECTED:STATIC", 1);
    return pass;
}

FurtherJobs runPostJobs(MmMolecule& m, MolList& list)
{
    return PostJobChain(m, list).run();
}

// A run that did not converge or was cancelled also counts as a success, so computeInProcess lets
// its geometry and energy be ranked like the others.
bool runMechanicsJob(MmMolecule& m, int mode)
{
    const SavedValue kind(m.jobKind, JobKind::Minimize);
    const int status = doMech(&m, mode, nullptr);
    return status == 0 || status == SUB_JOB_NOT_CONVERGED || status == code(Status::Cancelled);
}

} // namespace zq
