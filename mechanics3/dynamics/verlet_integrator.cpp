/*
 * Advances a molecule by one dynamics step for each call, by velocity Verlet in verlet3 or from
 * the last two sets of positions in verlet4_tovi. Between calls their state lives in the molecule
 * and its dynamicsRun: the step count, velocities, accelerations, previous positions and, for
 * verlet3, the schedule that chooses the next evaluation. A negative m.step marks a run that has
 * not begun and sets off the start-up work. Constraints come before the temperature and energies
 * are noted for the host. A failed status returns before the step count and run time go up.
 */
#include "mechanics3/dynamics/berendsen.hpp"
#include "mechanics3/dynamics/integrators.hpp"
#include "mechanics3/dynamics/kinetic_energy.hpp"
#include "mechanics3/dynamics/motion.hpp"
#include "mechanics3/dynamics/pressure.hpp"
#include "mechanics3/dynamics/shake.hpp"
#include "mechanics3/dynamics/step_table.hpp"
#include "mechanics3/molecule/publish.hpp"
#include "mechanics3/nonbonded/verlet_list.hpp"
#include "mechanics3/optimize/run_report.hpp"

#include <zqmin/runtime/output.h>

namespace zq {
namespace {

using enum CalcFlag;

// One wheel of the odometer in nextStep. A count of 8 gives seven evaluations in this mode, and
// the eighth goes to the level outside it. The outermost level has nothing outside it, so its
// count is not read and stands as 0.
struct Level {
    int steps;
    CalcMode mode;
};

constexpr CalcMode gradientUpTo(int pairLevel, Flags<CalcFlag> flags)
{
    return {Derivatives::Gradient, flags, pairLevel};
}

/// From the full evaluation to the most frequent one.
std::vector<Level> levelsOfRecipe(int recipe)
{
    switch (recipe) {
    case 1:
        return {{0, fullGradient}, {8, Derivatives::Gradient}};
    case 2:
        // The cycle is 2 * 8 = 16 steps: fourteen at pair level 3, one at 4 and one at 5. Only the
        // outermost mode has Reclassify, which is also what lets verlet3 wrap molecules into the
        // box.
        return {{0, gradientUpTo(5, {Reclassify, SaveMid, SaveFarClass})},
                {2, gradientUpTo(4, {Extrapolate, SaveMid})},
                {8, gradientUpTo(3, {Extrapolate})}};
    // The cycle is 2 * 4 * 4 = 32 steps: 24 at pair level 2, six at 3, one at 4 and one at 5.
    case 3:
        return {{0, gradientUpTo(5, {Reclassify, SaveNear, SaveMid, SaveFarClass})},
                {2, gradientUpTo(4, {Extrapolate, SaveNear, SaveMid})},
                {4, gradientUpTo(3, {Extrapolate, SaveNear})},
                {4, gradientUpTo(2, {Extrapolate})}};
    default:
        return {{0, fullGradient}, {2, Derivatives::Gradient}};
    }
}

void makeSchedule(const MmMolecule& m, MultiStepSchedule& schedule)
{
    constexpr int lastRecipe = 3;
    const auto [recipe, innerSteps] = m.jobOpts.multiStep;
    // A bad recipe is reported but does not end the run: levelsOfRecipe gives it the same two
    // alternating levels as recipe 0.
    if (recipe < 0 || recipe > lastRecipe)
        ZQ_printf(" !!!!! Error !!! bad multi-step recipe value %d\n", recipe);
    else if (recipe != 0 && m.printLevel >= 1)
        ZQ_printf("\n  Using muli-step algorithm %d\n\n", recipe);
    for (const Level& level : levelsOfRecipe(recipe)) {
        // msLevels has to come in as -1, so that the full evaluation lands at index 0. Afterwards
        // it is the index of the innermost level, not the number of levels.
        schedule.msSteps[++schedule.msLevels] = level.steps;
        schedule.msModes[schedule.msLevels] = level.mode;
    }
    // The job's own count replaces that of the innermost level only. A count of 1 means that this
    // level is never chosen, since its wheel turns over at once.
    if (innerSteps > 0)
        schedule.msSteps[schedule.msLevels] = innerSteps;
}

struct StepPlan {
    CalcMode mode;
    double length;
};

/// Four quarter steps and a full evaluation come first; from then on the counters run like an odometer.
StepPlan nextStep(MmMolecule& m)
{
    constexpr int startUpSteps = 4;
    MultiStepSchedule& schedule = m.dynamicsRun.get();
    const double dt = m.jobOpts.dynStep;
    // Leaves the schedule unmade, so the quarter steps are not taken either.
    if (m.runFlags2.has(RunFlag2::ToviNonbonded))
        return {fullGradient, dt};
    // The first call makes the schedule and is itself the first quarter step, without touching the
    // counters. The next three raise counters[0] to 3, and the fifth call raises it to 4 and takes
    // the first step of full length.
    if (schedule.msLevels < 0) {
        makeSchedule(m, schedule);
        return {fullGradient, dt / startUpSteps};
    }
    auto& counters = schedule.msCounters;
    if (counters[0] < startUpSteps)
        return ++counters[0] < startUpSteps ? StepPlan{fullGradient, dt / startUpSteps}
                                            : StepPlan{schedule.msModes[0], dt};
    int level = schedule.msLevels;
    // Wheels that are full go back to 0 and carry outwards. In recipe 1, counters[1] climbs from 0
    // to 7 over seven gradient steps; then 7 + 1 >= 8 resets it and level 0 is evaluated.
    // counters[0] only grows, so the start-up does not come back.
    while (level > 0 && counters[level] + 1 >= schedule.msSteps[level])
        counters[level--] = 0;
    ++counters[level];
    return {schedule.msModes[level], dt};
}

/// The evaluations of the position-Verlet step and of the Nose-Hoover chain, from the cheapest level to the
/// full one. The stretches go to a gradient slice of their own, apart from the pair classes.
constexpr std::array<CalcMode, 8> multiStepFlags{
    CalcMode{Derivatives::Gradient, {StretchApart, SkipBends}},
    gradientUpTo(2, {StretchApart, SkipPairs, SkipTorsions}),
    gradientUpTo(2, {StretchApart}),
    gradientUpTo(3, {StretchApart}),
    CalcMode{Derivatives::Gradient, {StretchApart}},
    CalcMode{Derivatives::Gradient, {Reclassify, StretchApart}},
    CalcMode{Derivatives::Gradient, {Reclassify, StretchApart}},
    CalcMode{},
};

/// The level counters of the position-Verlet step. They belong to the process, as one run at a time does,
/// and no setting gives them limits, so every step is of the outermost level.
struct PositionLevels {
    // Both are indices into multiStepFlags, and must stay within it.
    static constexpr int outermost = 6, neighbourListLevel = 4;
    std::array<int, outermost + 1> indx{}, cntr{};
    int ilev = 0;

    int next(bool neighbourList)
    {
        ilev = 0;
        if (neighbourList)
            ilev = neighbourListLevel;
        else
            while (ilev < outermost && cntr[ilev] <= indx[ilev] + 1)
                indx[ilev++] = 0;
        ++indx[ilev];
        return ilev;
    }

    void print() const
    {
        // The third step without a neighbour list prints as <   3:000000> (6).
        ZQ_printf(" <%4d:", indx[outermost]);
        for (int level = outermost - 1; level >= 0; --level)
            ZQ_printf("%d", indx[level]);
        ZQ_printf("> (%d)", ilev);
    }
};

// Each thread counts for itself, and nothing here sets the counts back, so a later run on the same
// thread goes on from them.
thread_local PositionLevels positionLevels;

void wrapIntoBox(MmMolecule& m)
{
    const double margin = m.runFlags2.multipoleOrder() != 0 ? 0.1 * m.jobOpts.gridStep : 1.0;
    int moved = 0;
    wrapMolecule(m, {margin, margin, margin}, &moved);
    if (moved != 0 && m.printLevel >= 3)
        ZQ_printf(" %d molecules wrapped\n", moved);
}

/// Takes the atom out of the motion where it stands, and counts what it had: the kinetic energy of the
/// step's start, before the half kick of `h` that the drift would have paid for.
void stop(MmMolecule& m, int atom, double h)
{
    DynamicsRun& run = m.dynamicsRun.get();
    // The first half kick has already been added to the velocity, so it is taken off again. This
    // holds only between that kick and the next change of the accelerations.
    const Vec3 start = m.dynamics.velocities[atom] - h / 2 * m.dynamics.accelerations[atom];
    run.stopHeat += kcalOf(m.dynamics.dynMasses[atom] * normSquared(start));
    m.dynamics.velocities[atom] = m.dynamics.accelerations[atom] = {};
    ++run.stoppedMoves;
    // Resizing keeps the marks of atoms stopped earlier. stoppedMoves counts stops, so an atom
    // stopped twice counts twice there.
    run.stoppedAtoms.resize(m.xyz.size());
    run.stoppedAtoms[atom] = true;
}

/// An atom that would go further than ten thermal steps is stopped instead. Answers whether any was.
bool driftWithinSpeedLimit(MmMolecule& m, double h)
{
    // The limit holds for each component, and uses the full dynStep even when h is a quarter of
    // it. With dynStep 0.001 and dynTemp 300 it is 10 * 0.001 * 27.36, about 0.27.
    const double limit = 10 * m.jobOpts.dynStep * std::sqrt(2.4953 * m.jobOpts.dynTemp);
    bool stopped = false;
    for (int atom = 0; atom < m.natoms(); ++atom) {
        const Vec3 move = h * m.dynamics.velocities[atom];
        if (std::max({std::abs(move.x), std::abs(move.y), std::abs(move.z)}) > limit) {
            stop(m, atom, h);
            stopped = true;
        } else {
            m.xyz[atom] += move;
        }
    }
    return stopped;
}

void renewNeighbours(MmMolecule& m)
{
    if (m.runFlags2.has(RunFlag2::ToviNonbonded))
        buildVerletList(*m.ff, m.xyz);
}

Status advancePositions(MmMolecule& m, CalcMode mode)
{
    std::vector<Vec3>& previous = m.dynamicsRun.get().previousXyz;
    const double dt = m.jobOpts.dynStep;
    if (const Status status = evaluateAccelerations(m, mode); failed(status))
        return status;
    std::vector<Vec3> next = m.xyz;
    const PeriodicBox box = PeriodicBox::of(*m.ff); // the evaluation may have wrapped molecules
    for (int atom = 0; atom < m.natoms(); ++atom) {
        // An atom that was wrapped from 19.9 to 0.1 in a box of length 20 has moved by 0.2, not by
        // -19.8. Its previous position is then rewritten as -0.1, so that the velocity below sees
        // no jump either.
        const Vec3 lastMove = box.nearestImage(m.xyz[atom] - previous[atom]);
        previous[atom] = m.xyz[atom] - lastMove;
        next[atom] += lastMove + dt * dt * m.dynamics.accelerations[atom];
    }
    if (const Status status = shake0(m, next, m.xyz, dt); failed(status))
        return status;
    // The central difference over two steps, which is the velocity at the positions being left. It
    // has to follow shake0 and come before previous is overwritten.
    for (int atom = 0; atom < m.natoms(); ++atom)
        m.dynamics.velocities[atom] = (next[atom] - previous[atom]) / (2 * dt);
    previous = m.xyz;
    std::ranges::copy(next, m.xyz.begin());
    return Status::Ok;
}

void reportPositionStep(MmMolecule& m)
{
    DynamicsRun& run = m.dynamicsRun.get();
    const double kinetic = kcalOf(twiceKineticEnergy(m));
    const double potential = run.basePotE = m.ff->eval.energy[EnergySlot::Total];
    const double volumeWork = scalesBox(m.jobOpts.ensemble) ? pressureVolumeEnergy(m) : 0;
    // The volume work goes into the potential but not into the total: with kinetic 10, potential
    // -50 and volume work 2, the values passed are -40, 10 and -48.
    noteEnergiesPerMolecule(m, kinetic + potential, kinetic, potential + volumeWork);
    if (printsStatistics(m)) {
        printStatistics(m, kinetic + potential, 0);
        if (m.printLevel >= 3)
            positionLevels.print();
        ZQ_printf("\n");
    }
    if (m.jobOpts.printEvery < 2) {
        publishStep(m, m.xyz, {.energy = potential, .value2 = kinetic, .step = m.step});
        if (m.printLevel >= 5)
            p_geomG(*m.ff, m.xyz);
    }
}

/// The run's current temperature, which a host reads; the Berendsen bath notes its own.
void noteTemperature(MmMolecule& m)
{
    DynamicsRun& run = m.dynamicsRun.get();
    run.curTemp = temperatureOf(twiceKineticEnergy(m), run.internalFreedom());
}

/// The energies that a host is shown with the geometry, kJ/mol for each molecule.
void noteEnergies(MmMolecule& m)
{
    const double kinetic = kcalOf(twiceKineticEnergy(m)), potential = m.ff->eval.energy[EnergySlot::Total];
    const double volumeWork = scalesBox(m.jobOpts.ensemble) ? pressureVolumeEnergy(m) : 0;
    noteEnergiesPerMolecule(m, kinetic + potential, kinetic, potential + volumeWork);
}

} // namespace

// Supplies the accelerations that the first half kick of verlet3 needs, before any step has
// evaluated them.
void initForces(MmMolecule& m)
{
    renewNeighbours(m);
    if (m.printLevel >= 3)
        ZQ_printf("Generating initial forces\n");
    gradientToAccelerations(m);
    ignoreStatus(shake2(m, m.jobOpts.dynStep), "the start-up does not answer the velocity pass's result");
}

Status verlet3(MmMolecule& m)
{
    const auto [mode, h] = nextStep(m);
    // Wrapping comes before the copy into previous, so that shake1 gets old and new positions in
    // the same periodic image.
    if (m.runFlags2.boundary() == Boundary::Periodic && mode.has(Reclassify))
        wrapIntoBox(m);
    if (m.step < 0)
        initForces(m);

    std::vector<Vec3>& previous = m.dynamicsRun.get().previousXyz;
    previous = m.xyz;
    // This half kick uses the accelerations left by the last step, and the one after the
    // evaluation uses the new ones.
    kick(m, h / 2);
    const bool stoppedAnAtom = driftWithinSpeedLimit(m, h);
    if (const Status status = shake1(m, m.xyz, m.dynamics.velocities, previous, h); failed(status))
        return status;
    if (const Status status = evaluateAccelerations(m, mode); failed(status))
        return status;
    kick(m, h / 2);
    if (const Status status = shake2(m, h); failed(status))
        return status;

    const double beforeBath = twiceKineticEnergy(m);
    // The comparison relies on the order of the enumerators: SingleStep and those after it take
    // this branch.
    if (const Ensemble ensemble = m.jobOpts.ensemble; ensemble >= Ensemble::SingleStep) {
        berendsenMod2(m, static_cast<int>(ensemble), false, true, h, m.jobOpts.dynTemp);
        if (ensemble != Ensemble::Nve2 && conservesOverallMotion(m))
            removeOverallMotion(m);
        noteTemperature(m);
    } else if (ensemble != Ensemble::Nve)
        berendsenMod(m, h, stoppedAnAtom);
    else
        noteTemperature(m);
    // Positive when the bath takes energy out: a fall from 50 to 48 kcal/mol adds 2. Removing the
    // overall motion counts here too, and plain Nve adds nothing.
    m.dynamicsRun.get().bathHeat += kcalOf(beforeBath - twiceKineticEnergy(m));
    noteEnergies(m);
    ++m.step;
    m.dynamics.runTime += h;
    return Status::Ok;
}

Status verlet4_tovi(MmMolecule& m)
{
    constexpr int stepsBetweenDriftRemovals = 5;
    DynamicsRun& run = m.dynamicsRun.get();
    const double dt = m.jobOpts.dynStep;
    if (m.step < 0) {
        renewNeighbours(m);
        // Invents the step before the first from the velocities: at 1.0 with velocity 2 and dt
        // 0.01 the atom was at 0.98. previousXyz must already have an entry for each atom.
        for (int atom = 0; atom < m.natoms(); ++atom)
            run.previousXyz[atom] = m.xyz[atom] - dt * m.dynamics.velocities[atom];
    }
    const int level = positionLevels.next(m.runFlags2.has(RunFlag2::ToviNonbonded));
    if (const Status status = advancePositions(m, multiStepFlags[level]); failed(status))
        return status;
    ++m.step;
    m.dynamics.runTime += dt;

    // The velocities are constrained first because the temperature and the pressure below are
    // taken after it.
    if (run.shakeCount() > 0)
        constrainVelocitiesByProbe(m);
    run.curTemp = temperatureOf(twiceKineticEnergy(m), run.internalFreedom());
    if (run.shakeCount() > 0 && m.ff->printLevel >= 3)
        ZQ_printf("%d Current Temperature = %10.4f\n", 0, run.curTemp);
    const Pressure now = pressure(m, run.internalFreedom());
    notePressure(m, now);
    if (scalesBox(m.jobOpts.ensemble))
        coupleToPressure(m, dt, now.total);
    // Reported before any drift removal, so the printed energies belong to the velocities as the
    // step left them.
    reportPositionStep(m);
    // The step count has already gone up, so a run that starts at -1 has its drift removed after
    // its first step, at count 0, and then at 5, 10 and so on.
    if (m.step % stepsBetweenDriftRemovals == 0)
        removeDriftKeepingEnergy(m);
    return Status::Ok;
}

} // namespace zq
