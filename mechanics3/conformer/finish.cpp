/*
 * Closes a conformer search by turning its list of conformers into one molecule, its properties
 * and an archive. endConform first runs the post jobs or the property pass, gives up if these
 * failed, and then copies the conformer of lowest energy into the molecule. If the search was a
 * task of its own, finishTask stores the results as properties, empties the list, publishes the
 * geometry and picks one of three ways to the final archive. The steps hand results on through the
 * molecule's propDict, finalEnergy and NoArchive flag, so their order matters: the properties are
 * taken from the list before it is emptied.
 */
#include "mechanics3/conformer/finish.hpp"

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/conformer/conformer_state.hpp"
#include "mechanics3/conformer/directories.hpp"
#include "mechanics3/conformer/move_lists.hpp"
#include "mechanics3/conformer/post_jobs.hpp"
#include "mechanics3/conformer/result_keys.hpp"
#include "mechanics3/conformer/sub_job.hpp"
#include "mechanics3/jobfiles/job_scratch.hpp"
#include "mechanics3/jobfiles/molecule_directory.hpp"
#include "mechanics3/molecule/publish.hpp"

#include <zqmin/archive.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace zq {
namespace {

constexpr int stepOfBestConformer = 99999;

// An unoccupied slot counts as the largest double, so it loses to an occupied one of lower energy;
// among equal energies the first slot wins. The list must have at least one slot, since the result
// of the search is dereferenced without a test.
const Conformer& bestOf(const MolList& list)
{
    return *std::ranges::min_element(list.slots, {}, [](const Conformer& conformer) {
        return conformer.occupied() ? conformer.energy : std::numeric_limits<double>::max();
    });
}

// The words are matched with a blank on both sides, so a keyword at the very start or end of a
// line counts only if the line is padded. A line " HF NMR " sets both Nmr and DipolesAndCharges, "
// MMFF " sets neither, and an empty line never asks for dipoles.
ResultKinds resultKindsOf(const std::string& line, const std::string& propertyWords)
{
    ResultKinds kinds;
    kinds.set(ResultKind::Nmr, contains(line, " NMR "));
    kinds.set(ResultKind::T1Energy, contains(propertyWords, " DOT1PROP "));
    kinds.set(ResultKind::DipolesAndCharges,
              !line.empty() && !contains(line, " MMFF ") && !contains(line, " MMFF94 "));
    return kinds;
}

void storeSearchResults(MmMolecule& m, const MolList& list, const std::string& line)
{
    storeScalar(m.propDict, "USED_SEED", m.randomSeed);
    storeScalar(m.propDict, "PARTITION_ENERGY_INCREMENT", list.partitionCorr);
    storeScalar(m.propDict, "CONFORMATIONAL_ENTROPY", list.confEntropy);
    if (m.search.saveInPropArc != saved_conformers::none)
        addConfs2PropDict(list, m, m.search.saveInPropArc, m.propDict, resultKindsOf(line, m.propInText));
    storeScalar(m.propDict, "SYSTEMATIC_CONFORMERS", getCycles(m, JobKind::Systematic));
}

// ---- The final job

/// Whoever ends the job must not write the archive again.
bool moveToJobArchive(MmMolecule& m, const std::string& source)
{
    const std::string archive = jobFileOf(m, "ARCHIVE");
    // This comes before the rename because a POSIX rename silently replaces a file that already
    // has the target name.
    keepEarlierArchive(m);
    if (const int result = std::rename(source.c_str(), archive.c_str()); result != 0) {
        ZQ_printf(" Rename of %s to %s returned %d\n", source.c_str(), archive.c_str(), result);
        return false;
    }
    // Set only once the archive is in place; after a failed rename the flag stays as it was.
    m.runFlags.set(RunFlag::NoArchive);
    return true;
}

// Runs the chosen geometry as a sub job in a scratch directory and takes over the archive written
// there. A failure at any step leaves the directory where it is.
bool regenerateQuantumSolution(MmMolecule& m)
{
    ZQ_printf("  Regenerating the quantum-mechanical solution\n");
    const std::string directory = scratchDirectory(m);
    const std::string line =
        setSubKeys(m) + (m.runFlags.frequencyMode() != FrequencyMode::None ? " FREQ" : "");
    if (!writeMoleculeDirectory(m, directory, {.keywordLine = line}))
        return false;

    // The sub job works on the same molecule, so the energy chosen by endConform is put aside and
    // restored before the status is looked at, which keeps it after a failed job too.
    const double energy = m.finalEnergy;
    const int status = submitMol(m, directory, SubJobKind::Final);
    m.finalEnergy = energy;
    if (status != 0) {
        dumpSubOutput(directory, status);
        return false;
    }
    if (!moveToJobArchive(m, pathIn(directory, "ARCHIVE")))
        return false;
    // The directory may go only now, because until the move above it held the archive.
    removeMoleculeDirectory(directory);
    return true;
}

// A chain that left an archive has it renamed into place; otherwise a new one is written from the
// molecule as it stands.
bool keepChosenArchive(MmMolecule& m, const FurtherJobs& chain)
{
    if (chain.hasArchive)
        return moveToJobArchive(m, jobFileOf(m, "TMPARC3"));
    keepEarlierArchive(m);
    if (writeMmArchive(&m, jobFileOf(m, "ARCHIVE").c_str()) != 0)
        return false;
    m.runFlags.set(RunFlag::NoArchive);
    return true;
}

bool runFinalMechanics(MmMolecule& m)
{
    constexpr int withFrequenciesAndProperties = 1;
    const bool succeeded = runMechanicsJob(m, withFrequenciesAndProperties);
    // The energy holds the solvation already, and a front end would add these to it.
    if (m.runFlags3.has(RunFlag3::Aqueous))
        for (const char* name : {"SOLV_SM50R", "MM_SOLVATION", "SOLV_CORRECTION"})
            removeProperty(m.propDict, name);
    return succeeded;
}

/// A search that was a task of its own hands over one molecule, and its conformers only as properties.
bool finishTask(MmMolecule& m, MolList& list, const FurtherJobs& jobs, bool isChain)
{
    // Has to run before the slots are cleared, as the conformers are read from the list.
    storeSearchResults(m, list, jobs.line);
    list.slots.clear();
    rewriteList(m, list);
    publishStep(m, m.xyz, {.energy = m.finalEnergy, .step = stepOfBestConformer});

    if (m.runFlags3.has(RunFlag3::NoFinalJob))
        return true;
    // This test precedes the one for a chain, so a chain gets to keepChosenArchive only in
    // MechanicsOnly mode.
    if (m.search.subJobMode != SubJobMode::MechanicsOnly)
        return regenerateQuantumSolution(m);
    return isChain ? keepChosenArchive(m, jobs) : runFinalMechanics(m);
}

} // namespace

Status endConform(MmMolecule& m, MolList& list)
{
    const bool isTask = m.search.searchRequested, isChain = m.runFlags3.has(RunFlag3::PostJob);
    // Post jobs take precedence whether or not the search is a task. A plain task runs nothing
    // here and leaves its final job to finishTask.
    const FurtherJobs jobs = isChain  ? runPostJobs(m, list)
                             : isTask ? FurtherJobs{}
                                      : runPropertyPass(m, list);
    // Stored ahead of the early returns, so the count is among the properties even when the search
    // ends in failure.
    if (jobs.failedSubJobs > 0)
        storeScalar(m.propDict, "MM_SUBJOBSFAILED", jobs.failedSubJobs);
    if (failed(jobs.ended))
        return jobs.ended;
    // The comparison also turns away a list whose count is zero, before bestOf would need a slot.
    if (jobs.failedConformers >= list.count()) {
        ZQ_printf("  An error occured while calculating properties\n");
        return Status::Failed;
    }
    if (jobs.failedConformers > 0)
        ZQ_printf("  An error occurred while calculating properties for %d molecules\n",
                  jobs.failedConformers);

    adoptConformer(m, bestOf(list));
    // Only the molecule's energy receives the base energy; the conformers in the list keep theirs
    // without it.
    m.finalEnergy += jobs.baseEnergy;
    if (isTask && !isChain && m.messageLevel() >= 1) {
        const UnitFactors unit = unitFactors(m.runFlags2.energyUnit());
        ZQ_printf("  Lowest energy conformation %12.4f %s\n", m.finalEnergy * unit.energy, unit.label);
    }

    const bool finished = !isTask || finishTask(m, list, jobs, isChain);
    // With 3 of 10 conformers failed, a property pass still ends Ok after its message, but a chain
    // ends Failed, though its final job has been done by then.
    return finished && !(isChain && jobs.failedConformers > 0) ? Status::Ok : Status::Failed;
}

} // namespace zq
