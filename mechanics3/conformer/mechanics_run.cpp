/*
 * Runs one minimization on a molecule that a larger job is already working on. doMech clears the
 * caller's info record and hands over to runQuietly, which lowers the print level, adds keywords
 * that suit the mode, checks the molecule and starts the minimizer. Settings changed for the run
 * are held by scoped objects, so early returns restore them too. doQuickMechMin and preoptimize
 * are built on doMech and add a reference geometry and the keywords for the start of a search.
 */
#include "mechanics3/conformer/mechanics_run.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/saved_value.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/conformer/conformer_list.hpp"
#include "mechanics3/conformer/geometry_check.hpp"
#include "mechanics3/keywords/keyword_step.hpp"

#include <zqmin/records/force_field.hpp>
#include <zqmin/zqmin.h>

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

constexpr int withProperties = 1; ///< a mode of doMech
constexpr int energyIsNotANumber = 4;

/// Lowers the print level for the length of a run.
class QuieterRun {
public:
    explicit QuieterRun(MmMolecule& molecule) : m(molecule), outerLevel(m.printLevel)
    {
        // Level 5 becomes 3 for the run; levels 2 and below become 0, and the banners are left
        // out.
        setLevel(std::max(outerLevel - quieterBy, 0));
        if (outerLevel > quieterBy)
            ZQ_printf("\n------ Begin Mechanics Run ------\n");
    }

    ~QuieterRun()
    {
        if (outerLevel > quieterBy)
            ZQ_printf("\n------ End Mechanics Run ------\n");
        setLevel(outerLevel);
    }

    // A copy would print the closing banner and restore the level a second time.
    QuieterRun(const QuieterRun&) = delete;
    QuieterRun& operator=(const QuieterRun&) = delete;

private:
    static constexpr int quieterBy = 2;

    // The level is held in two places, which have to change together.
    void setLevel(int level)
    {
        m.printLevel = level;
        m.runFlags.setMessageLevel(level);
    }

    // Declared before outerLevel, whose initializer reads the level through it.
    MmMolecule& m;
    int outerLevel;
};

/// A library of conformers that is going to be clustered can do with a loose tolerance.
bool buildsLibrary(const MmMolecule& m)
{
    return m.runFlags3.has(RunFlag3::SparseByLimit) &&
           m.search.pruneMethod > prune_method::dropHigherEnergy && m.search.searchRequested;
}

void chooseEffort(MmMolecule& m, int mode)
{
    // Property runs get their keywords whatever the job. Other runs are adjusted only in a
    // mechanics-only job: a library takes the looser tolerance, the rest a cycle limit that grows
    // with size, 5 * 20 / 2 + 50 = 100 for 20 atoms.
    if (mode == withProperties)
        ignoreStatus(applyKeywords(m, " FREQ DOPROPARC"), "fixed words the parse knows");
    else if (m.search.subJobMode == SubJobMode::MechanicsOnly)
        applyOwnKeywords(m,
                         buildsLibrary(m) ? "TOLB=.005" : strprintf("OPTCYCLE=%d", 5 * m.natoms() / 2 + 50));
}

bool isUnconverged(int status)
{
    constexpr int energyTooHigh = 13, minimizerStuck = 20;
    return status == code(Status::NotConverged) || status == energyTooHigh || status == minimizerStuck;
}

double auxValueOf(const MmMolecule& m)
{
    // Solvation is read from the force-field record only if there is one and the run gave an
    // energy; otherwise the answer is secondResult, which runQuietly sets to 0 before the run.
    const bool solvationInTotal = m.runFlags3.has(RunFlag3::Aqueous) && m.ff && m.finalEnergy != failedEnergy;
    return solvationInTotal ? m.ff->eval.energy[EnergySlot::Solvation] : m.secondResult;
}

int runQuietly(MmMolecule& m, int mode, XtraMolInfo* info)
{
    const QuieterRun quieter(m);
    chooseEffort(m, mode);
    // Comes after chooseEffort, so that the added keywords are checked as well.
    if (failed(checkMolecule(m))) {
        ZQ_printf(" Problem with mechanics keywords\n");
        return static_cast<int>(Verdict::Fatal);
    }

    const SavedValue outerMethod(m.sharedMem.shmMethod);
    m.secondResult = 0;
    const int status = startMmMinimizeA(&m, MM_RUN_REENTRANT, nullptr, nullptr);
    if (status == 0 && mode == withProperties)
        doMMprops(&m);

    // Read before finalEnergy is rewritten below, because auxValueOf compares it with
    // failedEnergy.
    if (info)
        info->auxValue = auxValueOf(m);
    m.finalEnergy = storableEnergy(m.finalEnergy);
    // Outranks the minimizer's status: a NaN is reported even if the run claims success.
    if (std::isnan(m.finalEnergy))
        return energyIsNotANumber;
    return isUnconverged(status) ? static_cast<int>(Verdict::NoMinimum) : status;
}

} // namespace

void applyOwnKeywords(MmMolecule& m, std::string_view text)
{
    // Only these two texts are put back on return; what the keywords set in the molecule stays in
    // force.
    const SavedValue log(m.keywordLog), handedOn(m.subJobKeys);
    ignoreStatus(applyKeywords(m, text), "the search's own words, which the parse knows");
}

int doQuickMechMin(MmMolecule& m)
{
    const SavedValue kind(m.jobKind, JobKind::Minimize);
    const int status = doMech(&m, 0, nullptr);
    // Recorded whatever the status, so later strict checks compare with the geometry this run
    // ended in.
    checkGeometry(m, GeometryCheck::Record);
    return status;
}

int preoptimize(MmMolecule& m)
{
    if (m.search.subJobMode == SubJobMode::QuantumOnly || m.runFlags3.has(RunFlag3::NoMechPreopt))
        return 0;
    if (m.runFlags3.has(RunFlag3::PlanarLayout))
        return doQuickMechMin(m);

    // Read before AVOID_SYMTS is applied, so that a setting made earlier can be asked for again
    // once the run's own keywords are undone.
    const bool symmetryWasOff = m.runFlags.has(RunFlag::NoSymmetry);
    applyOwnKeywords(m, "AVOID_SYMTS");
    const int status = doQuickMechMin(m);
    applyOwnKeywords(m, symmetryWasOff ? "NOFREQ UNDOSECOND NOSYMTRY" : "NOFREQ UNDOSECOND");
    return status;
}

} // namespace zq

int doMech(MmMolecule* m, int mode, XtraMolInfo* info)
{
    return zq::guarded(m, [&] {
        if (info)
            *info = {};
        const int status = zq::runQuietly(*m, mode, info);
        // By now runQuietly has returned, so this check sees the restored print level and method.
        zq::ignoreStatus(zq::checkMolecule(*m), "it renews the checked state; the run's status stands");
        return status;
    });
}
