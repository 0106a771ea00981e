/*
 * Drives distances, angles and dihedrals over a grid of goals, runs one calculation per grid point
 * and hands on the point that the analysis chooses. Preparation fixes what the steps share: the
 * grid, a constraint list that ends with the driven coordinates, and the keywords. The steps then
 * run one after another on the job's molecule, or on worker copies fed through the parallel loop,
 * and either way their results go into one table indexed by step. Only a failed first step ends
 * the stepping early. The analysis follows once the steps are over.
 */
#include "mechanics3/conformer/profile.hpp"

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"
#include "mechanics3/conformer/conformer_list.hpp"
#include "mechanics3/conformer/geometry_moves.hpp"
#include "mechanics3/conformer/mechanics_run.hpp"
#include "mechanics3/conformer/profile_analysis.hpp"
#include "mechanics3/conformer/profile_report.hpp"
#include "mechanics3/conformer/profile_step.hpp"
#include "mechanics3/conformer/sub_job.hpp"
#include "mechanics3/conformer/workers.hpp"
#include "mechanics3/jobfiles/job_scratch.hpp"
#include "mechanics3/jobfiles/molecule_directory.hpp"
#include "mechanics3/keywords/settings.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/constraints.hpp"
#include "mechanics3/optimize/constraint_report.hpp"

#include <zqmin/archive.h>
#include <zqmin/par_loop.h>
#include <zqmin/sub_jobs.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace zq {
namespace {

using Clock = std::chrono::steady_clock;

/// The bit means one thing to a Monte Carlo search and another to a profile.
constexpr RunFlag3 noRigidMove = RunFlag3::NoPrintCopy;

// Both the centring of a fit's ranges and the adding of constraints refuse any other kind before
// they use the coordinate.
bool canBeDriven(ConstraintKind kind)
{
    return kind == ConstraintKind::Distance || kind == ConstraintKind::Angle ||
           kind == ConstraintKind::Dihedral;
}

// Measures the coordinate in the geometry passed in, so that a worker's copy and the job's
// molecule can be asked alike.
double valueOf(const MmConstraint& coordinate, const Atoms& atoms)
{
    const auto [a, b, c, d] = coordinate.atoms;
    return measureCurStruct(atoms.xyz, a, b, c, d, coordinate.kind);
}

/// A dihedral, or a difference of two, brought into [-180, 180]; any other value as it is.
double principalValue(const MmConstraint& coordinate, double value)
{
    // std::remainder subtracts the nearest multiple of 360, and the even multiple on a tie: 350
    // becomes -10, 180 stays 180 and 540 becomes -180. A turn from 175 to -175 thus comes out as
    // 10 degrees and not as -350.
    return coordinate.kind == ConstraintKind::Dihedral ? std::remainder(value, 360.0) : value;
}

/// The words that choose the energy function and its units. A step run as a sub-job starts from the
/// program's defaults, so that it would otherwise compute another energy than the job's own.
constexpr std::string_view settingsWords[] = {"MMFF94S",
                                              "MMFFAQ",
                                              "MMFFUB",
                                              "MMFFUB=*",
                                              "MMFFLIN",
                                              "EXTEND",
                                              "USE_X",
                                              "NOEXTEND",
                                              "PURE",
                                              "FMISSING",
                                              "MMFF_CN_TORSION_FIX",
                                              "VDW=*",
                                              "VDW2=*",
                                              "CUT_OFF=*",
                                              "CUTOFF=*",
                                              "BUFFER=*",
                                              "TOUCH=*",
                                              "NEAR=*",
                                              "FAR=*",
                                              "LONGVDW",
                                              "KEEPFARELECT",
                                              "FARELECT=*",
                                              "FARELECT2=*",
                                              "FARELECT",
                                              "GRID_STEP=*",
                                              "GRID_ALPHA=*",
                                              "USE_TOVI_NB",
                                              "USE_SORTED_NB",
                                              "FARMPM",
                                              "FARMPM=*",
                                              "SOLVENT=*",
                                              "ADDSOLVENT=*",
                                              "POSTSOLVENT=*"};

/// The job's own settings words in the order it read them (the last one read wins there too), then its unit.
std::string mechanicsSettingsOf(const MmMolecule& m)
{
    std::string words;
    // Each word picked is put after a space, so the result can be appended straight to other
    // keywords.
    for (const std::string_view word : splitWords(m.keywordLog))
        if (std::ranges::any_of(settingsWords,
                                [&](std::string_view pattern) { return matches(pattern, word); }))
            words.append(" ").append(word);
    // The unit comes from the run flags and not from the log, so it is stated even if the job's
    // words named none.
    return words.append(" DEFUNITS=").append(unitKeyword(m.runFlags2.energyUnit()));
}

/// Gives each driven coordinate a small range around its present value.
Status centreRangesOnStructure(MmMolecule& m)
{
    constexpr double defaultHalfRange = 0.005;
    for (MmConstraint& coordinate : m.dyncons) {
        if (!canBeDriven(coordinate.kind))
            return stopProfile("Bad FF parameter type for coordiante driving");
        // The number of atoms selects the entry, so each kind has its own half range, and a zero
        // entry stands for none given. A distance of 1.5 without an entry gets the limits 1.495
        // and 1.505.
        const double given = m.search.genSteps[atomsNeeded(coordinate.kind) - 2];
        const double halfRange = given != 0 ? given : defaultHalfRange, value = valueOf(coordinate, m);
        coordinate.limit1 = value - halfRange;
        // A dihedral's limit may pass 180, as 180.005 does; it is folded only when it becomes the
        // goal of a constraint.
        coordinate.limit2 = value + halfRange;
        coordinate.steps = coordinate.kind == ConstraintKind::Distance ? 6 : 4;
    }
    // Has to be set before the grid is planned, since planProfile is given nothing but the
    // molecule.
    m.search.dynconMethod = ProfileMethod::Xxx;
    return Status::Ok;
}

// Null selects the serial run.
ParLoopInfo* parallelLoopOf(const MmMolecule& m)
{
    return m.runFlags3.has(RunFlag3::ParallelRun) && workerCount(m) > 0 ? m.parLoop : nullptr;
}

// One profile from preparation to result. run() is meant for a single call, because the added
// constraints, the statuses and the count of printed steps stay in the members.
class Profile {
public:
    // The starting geometry is copied before prepare() can minimize or turn anything. The
    // reference m is declared ahead of the other members, so it is bound by the time they are
    // initialized from it.
    explicit Profile(MmMolecule& molecule) : m(molecule), startXyz(m.xyz), loop(parallelLoopOf(m)) {}

    Status run()
    {
        if (const Status refusal = prepare(); failed(refusal))
            return refusal;
        if (loop)
            runOnWorkers();
        else
            runSerially();

        // Holds the result of step 0 alone; a later step that fails leaves its status and energy
        // in the table, and the profile goes on.
        if (firstStatus != 0)
            return stopAfterFirstStep();
        if (!grid.canAdvance())
            return stopProfile(
                strprintf(" Dyncon grid method #%d not implemented", static_cast<int>(grid.method)).c_str());
        return finish();
    }

private:
    bool isFit() const { return m.jobKind == JobKind::ForceFieldFit; }
    bool isTask() const { return m.search.searchRequested; }
    bool optimizes() const { return m.runFlags.has(RunFlag::Optimize); }
    bool storesProperties() const { return m.runFlags.has(RunFlag::Properties); }
    bool movesRigidly() const { return !m.runFlags3.has(noRigidMove); }

    // ---- Setting out

    Status prepare()
    {
        if (loop)
            m.threadText.clear(); // the sub-jobs are to start no threads of their own
        // Steps run inside this process only for a task without a quantum method, and then only if
        // it is a fit or no properties are wanted. Otherwise each step is a sub-job with a
        // directory of its own.
        recipe.inProcess = isTask() && m.jobOpts.qmMethod.empty() && (isFit() || !storesProperties());
        // The minimization has to come before the centring, because the small ranges are laid
        // around whatever values the structure has at that moment.
        const std::optional<double> reference = isFit() && recipe.inProcess ? minimizeForFit() : std::nullopt;
        if (isFit() && failed(centreRangesOnStructure(m)))
            return Status::Failed;
        // plan() goes first, as the other two walk through the coordinates of the grid it makes.
        if (failed(plan()) || failed(addConstraints()) || failed(describeCoordinates()))
            return Status::Failed;

        composeKeywords();
        if (reference)
            printReferenceEnergy(m, grid, *reference);
        turnDistantDihedrals();
        return Status::Ok;
    }

    // Gives the energy of the relaxed structure, to be printed as the reference once the grid is
    // known. Without optimization there is none, and the ranges lie around the structure as it was
    // given.
    std::optional<double> minimizeForFit()
    {
        if (!optimizes())
            return std::nullopt;
        const int level = m.printLevel;
        applyOwnKeywords(m, " CONSTRAIN ");
        if (level >= 3)
            applyOwnKeywords(m, strprintf("PRINTLEV=%d", level + 2));
        doQuickMechMin(m);
        if (level >= 3)
            applyOwnKeywords(m, strprintf("PRINTLEV=%d", level - 1));
        applyOwnKeywords(m, "CONSTRAIN");
        return m.finalEnergy;
    }

    Status plan()
    {
        std::optional<ProfileGrid> planned = planProfile(m);
        if (!planned)
            return Status::Failed;
        grid = std::move(*planned);
        m.search.dynconMethod = grid.method;
        // Without rigid moves only an optimization can bring the atoms to a goal, so at least one
        // of the two has to remain.
        if (!movesRigidly() && !optimizes())
            return stopProfile(" 'NORIGIDMOVE' and 'NOOPT' cannot be used together");
        // The number of steps is a product over the axes: three coordinates with 36 points each
        // would need 46656 geometries.
        try {
            table.geometries.resize(grid.stepCount);
            // Results can come in any order, so the table gets its full size at once. A step
            // without a result keeps failedEnergy, which the analysis skips, and cannot pass for
            // an extremum.
            table.energies.resize(grid.stepCount, failedEnergy);
            statuses.resize(grid.stepCount);
        } catch (const std::bad_alloc&) {
            return stopProfile(" Out of memory in coordinate driving");
        }
        return Status::Ok;
    }

    // Appends one constraint per coordinate in the order of the grid, which makes the driven ones
    // the tail of the list. moveRigidToGoal relies on that order when it counts back from the end.
    Status addConstraints()
    {
        for (DrivenCoordinate& coordinate : grid.coordinates) {
            if (!canBeDriven(coordinate.kind))
                return refuseKind(coordinate);
            // Merely a first goal; each step writes its own over it.
            const double start = principalValue(coordinate, coordinate.limit1);
            if (failed(addConstraint(m, makeConstraint(coordinate.atoms, coordinate.kind, start))))
                return stopProfile("Internal error seting temporary constraint");
            coordinate.towardsSide = m.cons.back();
            coordinate.movingSide = testConOrder(coordinate.towardsSide, coordinate.kind, m);
        }
        // Every step restores its list from this snapshot, so it must be taken after the last
        // constraint is in.
        constraints = m.cons;
        return Status::Ok;
    }

    static Status refuseKind(const MmConstraint& coordinate)
    {
        const auto [a, b, c, d] = coordinate.atoms;
        ZQ_printf("\n Internal error constraint type=%d (%d %d %d %d)\n\n", static_cast<int>(coordinate.kind),
                  toHostId(a), toHostId(b), toHostId(c), toHostId(d));
        return stopProfile(" Bad constraint type");
    }

    Status describeCoordinates() const
    {
        for (const DrivenCoordinate& coordinate : grid.coordinates) {
            if (m.printLevel >= 0)
                describeCoordinate(m, grid, coordinate);
            // A coordinate in a ring has no free side that could be moved alone, so only an
            // optimization can bring it to its goal.
            if (coordinate.isInRing() && !optimizes()) {
                ZQ_printf(" Constraint is in a ring and cannot be applied with NOOPT\n");
                return stopProfile(" Bad dynamic constraint");
            }
        }
        return Status::Ok;
    }

    /// Only the bending of an open chain is trusted to keep the molecule's symmetry.
    bool mayBreakSymmetry() const
    {
        if (m.runFlags3.has(RunFlag3::PlanarLayout) || m.runFlags.has(RunFlag::NoSymmetry))
            return false;
        return std::ranges::any_of(grid.coordinates,
                                   [](auto& c) { return c.kind != ConstraintKind::Angle || c.isInRing(); });
    }

    void composeKeywords()
    {
        if (m.ffDisplayName.empty())
            recordForceFieldName(m);
        std::string& keywords = recipe.keywords = setSubKeys(m);
        if (!contains(keywords, " CONSTRAIN"))
            keywords += " CONSTRAIN";
        if (m.jobOpts.qmMethod.empty())
            keywords += mechanicsSettingsOf(m);
        // A symmetry word that is already present wins. Only a NOSYMTRY added here is listed for
        // blanking; one that was there before is not.
        if (mayBreakSymmetry() && !contains(keywords, " NOSYMTRY") && !contains(keywords, "SYMMETRY")) {
            keywords += " NOSYMTRY";
            recipe.wordsToBlank.emplace_back("NOSYMTRY");
        }
        // The steps print two levels less than the job: 3 becomes 1. Below 3 no level is passed
        // on.
        if (m.printLevel >= 3)
            appendf(keywords, " PRINTLEV=%d ", m.printLevel - 2);
    }

    // Brings a dihedral that lies far from its first limit close to it before step 0. The fold
    // takes the short way: from 170 to -100 the change is 90 and not -270, which still exceeds the
    // bound and gives the warning. Without rigid moves the warning is all that happens.
    void turnDistantDihedrals()
    {
        constexpr double distant = 85.5; // degrees
        for (const DrivenCoordinate& coordinate : grid.coordinates) {
            const double current = valueOf(coordinate, m);
            const double change = principalValue(coordinate, coordinate.limit1 - current);
            if (coordinate.kind != ConstraintKind::Dihedral || std::abs(change) <= distant)
                continue;
            warnOfDistantStart(coordinate.limit1, current);
            if (movesRigidly())
                coordinate.moveRigid(m, change);
        }
    }

    // ---- The steps

    void runSerially()
    {
        // The same molecule goes through all steps, so each starts from the geometry that the one
        // before it left. do1Step is an argument of log1Step and has therefore finished when the
        // result is read from m.
        for (int step = 0; step < grid.stepCount && firstStatus == 0; ++step) {
            tellMonitor(step);
            moveRigidToGoal(m, step);
            log1Step(m, step, do1Step(m, step, recipe));
        }
    }

    /// Each step starts from the last result that had come in when its turn came.
    void runOnWorkers()
    {
        // Sized once, before the first launch: running threads hold pointers to their entries, and
        // a later resize could move those.
        orders.resize(loop->slotCount);
        for (int step = 0; step < grid.stepCount && firstStatus == 0; ++step) {
            tellMonitor(step);
            serveLoop(step, m.xyz);
        }
        if (firstStatus != 0)
            serveLoop(grid.stepCount, m.xyz); // launches nothing, and waits for those still running
    }

    // The geometry has to come by value. The caller passes m.xyz, which collect() may overwrite
    // while this loop runs, so a reference could change the start of a step that is still to be
    // launched.
    void serveLoop(int step, const std::vector<Vec3> from)
    {
        while (parLoopSection(loop, step, grid.stepCount)) {
            if (loop->step == PAR_LOOP_LAUNCH)
                launch(loop->slot, step, from);
            else
                collect(loop->slot);
            parLoopEnd(loop);
        }
    }

    // All that the thread reads is set before launchParThread, since the worker's molecule is in
    // its hands from then on. The recipe is shared by pointer among the threads and must not
    // change after prepare().
    void launch(int slot, int step, const std::vector<Vec3>& from)
    {
        MmMolecule& worker = *loop->workers[slot];
        worker.xyz = from;
        worker.finalEnergy = failedEnergy; // stands if the thread never gets to run
        worker.hessian = m.hessian;
        worker.consCapacity = m.consCapacity;
        // Needs the geometry assigned above, because the turns are measured from it.
        moveRigidToGoal(worker, step);
        orders[slot] = {loop, slot, step, &recipe};
        launchParThread(loop, slot, &orders[slot], doThread);
    }

    void collect(int slot)
    {
        const MmMolecule& worker = *loop->workers[slot];
        // The step is taken from the slot's order, as the loop may by now be serving a later one.
        const int step = orders[slot].step;
        log1Step(worker, step, loop->results[slot]);
        // A geometry with another number of atoms cannot serve as a start, so the previous one
        // stays in use.
        if (worker.xyz.size() == m.xyz.size())
            m.xyz = worker.xyz;
        // Results may arrive out of turn. If step 5 came in before step 4, the Hessian of step 4
        // is ignored, whereas the geometry above follows the order of arrival.
        if (!worker.hessian.empty() && step > hessianStep) {
            m.hessian = worker.hessian;
            hessianStep = step;
        }
    }

    void tellMonitor(int step)
    {
        constexpr std::chrono::seconds interval{3};
        // The first and the last step are shown whatever the clock says; those between have to
        // wait until more than the interval has passed, so quick steps do not flood the monitor.
        const bool isEnd = step == 0 || step == grid.stepCount - 1;
        if (recipe.inProcess || !(isEnd || Clock::now() - monitorTold > interval))
            return;
        showAnalysis(m, strprintf("Step %d of %d", step + 1, grid.stepCount));
        monitorTold = Clock::now();
    }

    /// Aims the constraints at the step's goals. What cannot be moved there, they will pull.
    void moveRigidToGoal(MmMolecule& molecule, int step) const
    {
        const std::vector<double> goals = grid.goalsAt(step);
        // With two constraints of the molecule's own and two driven coordinates the list has four
        // entries, and the driven ones begin at index 2.
        const std::size_t firstConstraint = constraints.size() - goals.size();
        molecule.cons = constraints; // a run without CONSTRAIN discards them
        for (std::size_t i = 0; i < goals.size(); ++i) {
            const DrivenCoordinate& coordinate = grid.coordinates[i];
            molecule.cons[firstConstraint + i].goal = principalValue(coordinate, goals[i]);
            // The value is measured afresh for each coordinate, since the move before it may have
            // changed it. From -175 to a goal of 190 the difference is 365, folded to a turn of 5
            // degrees, and the constraint's goal is stored as -170.
            if (movesRigidly())
                coordinate.moveRigid(molecule,
                                     principalValue(coordinate, goals[i] - valueOf(coordinate, molecule)));
        }
    }

    // Serial and parallel runs both store their results here. Workers do not call it themselves;
    // collect() does so on the launching thread, so the table needs no lock.
    void log1Step(const MmMolecule& relaxed, int step, int status)
    {
        table.energies[step] = relaxed.finalEnergy;
        table.geometries[step] = relaxed.xyz;
        statuses[step] = status;
        printStepsInTurn();
        if (step == 0)
            firstStatus = status;
    }

    /// Workers finish out of turn; the table still lists the steps in order.
    void printStepsInTurn()
    {
        // Tests whether a status has come in, not whether it is zero, so failed steps are printed
        // too. With steps 0 and 2 in, only 0 is printed; once 1 arrives, 1 and 2 follow together.
        for (; printedSteps < grid.stepCount && statuses[printedSteps]; ++printedSteps)
            printStep(m, grid, printedSteps, table.energies[printedSteps], *statuses[printedSteps]);
    }

    Status stopAfterFirstStep() const
    {
        ZQ_printf("\n Fatal error on first step:\n\n");
        dumpSubOutput(stepDirectory(m, 0), firstStatus);
        return stopProfile(" Failed on first step");
    }

    // ---- The results

    Status finish()
    {
        ZQ_printf("\n");
        const std::optional<GridPoint> chosen = analyzeDynGrid(m, grid, table);
        if (!chosen)
            return Status::Failed;
        if (isTask()) {
            extract(grid.stepOf(*chosen));
        } else {
            // A run that is not a task leaves the molecule as it was before any minimization or
            // turn, and offers the chosen point separately.
            const int step = grid.stepOf(*chosen);
            m.found = FoundStructure{table.geometries[step], table.energies[step]};
            m.xyz = startXyz;
        }
        if (storesProperties())
            storeTable();
        return Status::Ok;
    }

    void extract(int step)
    {
        m.xyz = table.geometries[step];
        m.finalEnergy = table.energies[step];
        ZQ_printf("\n\n  Extracting molecule %d\n", step + 1);
        if (!recipe.inProcess)
            adoptSubJob(step);
        else if (step != grid.stepCount - 1)
            m.hessian.clear(); // it belongs to the last geometry
    }

    void adoptSubJob(int chosen)
    {
        const std::string directory = stepDirectory(m, chosen);
        printStepOutput(m, chosen);
        // The archive's coordinates go into a scratch copy, so m.xyz keeps the geometry from the
        // table and only the Hessian is taken over. If the molecule holds no Hessian there is no
        // array to fill, and the archive is not read.
        if (std::vector<Vec3> xyz = m.xyz; !m.hessian.empty())
            getArchCoords(pathIn(directory, "ARCHIVE").c_str(), m.natoms(), flat(xyz).data(),
                          m.atomicNumbers.data(), 0, nullptr, m.hessian.data());

        // No length is passed with this list, so it has to end with a null.
        const char* const jobsOwn[] = {"input", "output", nullptr};
        shallowDirCopy(directory.c_str(), profileBaseDirectory(m).c_str(), jobsOwn);
        // Comes after the copy, and spares the chosen step's directory.
        for (int step = 0; step < grid.stepCount; ++step)
            if (step != chosen)
                removeMoleculeDirectory(stepDirectory(m, step));
    }

    void storeTable()
    {
        std::vector<double> coordinates, energies;
        for (int step = 0; step < grid.stepCount; ++step) {
            // Each step adds one row with the coordinates of all its atoms: 5 steps of 4 atoms
            // give 60 numbers in rows of 12.
            const std::span<const double> row = constFlat(table.geometries[step]);
            coordinates.insert(coordinates.end(), row.begin(), row.end());
            // Relative to the first step, which is known to have succeeded here, as run() stops
            // otherwise. Energies of -10.0 and -7.5 are stored as 0 and 2.5.
            energies.push_back(table.energies[step] - table.energies.front());
        }
        storeArray(m.propDict, "PROFILE_COORDS", coordinates, 3 * m.natoms());
        storeArray(m.propDict, "PROFILE_ENERGIES", energies);
    }

    MmMolecule& m;
    const std::vector<Vec3> startXyz;
    ParLoopInfo* const loop;       ///< null for a serial run
    std::vector<StepOrder> orders; ///< by slot
    ProfileGrid grid;
    // Filled in by prepare() and only read afterwards.
    StepRecipe recipe;
    ProfileTable table;
    std::vector<MmConstraint> constraints;    ///< the molecule's own, then one for each driven coordinate
    std::vector<std::optional<int>> statuses; ///< by step, once its result has come in
    // Both the count of steps printed and the index of the next one, as printing leaves no gaps.
    int printedSteps = 0;
    // Also zero while step 0 is still running, so workers may start later steps before its failure
    // is known.
    int firstStatus = 0;
    int hessianStep = -1; ///< the latest step whose Hessian a worker has brought
    Clock::time_point monitorTold;
};

} // namespace

Status doDyncon(MmMolecule& m, MolList&)
{
    return Profile(m).run();
}

} // namespace zq
