/*
 * Takes a molecule from its raw state to the start of a dynamics run. Preparation settles the atom
 * order, the masses, a short minimization and the count of moving atoms. After it come the
 * constraints, a first gradient, the velocities and the starting virial. The order matters: the
 * count of moving atoms, the rigid motions and the constraints fix the degrees of freedom by which
 * every later temperature is measured and scaled. Results gather in the molecule and its run
 * record, and the host's entry at the end converts between the host's arrays and atom numbering
 * and those of the run.
 */
#include "mechanics3/dynamics/dynamics_setup.hpp"

#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/saved_value.hpp"
#include "mechanics3/dynamics/kinetic_energy.hpp"
#include "mechanics3/dynamics/motion.hpp"
#include "mechanics3/dynamics/pressure.hpp"
#include "mechanics3/dynamics/shake.hpp"
#include "mechanics3/dynamics/step_table.hpp"
#include "mechanics3/keywords/keyword_step.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/nonbonded/verlet_list.hpp"
#include "mechanics3/optimize/charge_groups.hpp"
#include "mechanics3/optimize/optimize_driver.hpp"

#include <zqmin/job_files.h>
#include <zqmin/runtime/output.h>

#include <algorithm>

namespace zq {
namespace {

/// The overall motions that the run itself stops: the Berendsen bath of NVT, NPH and NPT, the position-Verlet
/// step and the chain (except within walls) take out the drift, and the baths of NVT2 and NVTCOL the turning
/// of three or more molecules too.
int motionsStoppedByTheRun(const MmMolecule& m)
{
    using enum Ensemble;
    // With the chain on, the ensemble below is not looked at.
    if (m.jobOpts.noseHooverMode != NoseHoover::Off)
        return m.runFlags2.boundary() == Boundary::SoftWall ? 0 : 3;
    switch (m.jobOpts.ensemble) {
    case Nvt:
    case Nph:
    case Npt:
    case Tovi:
        return 3;
    case SingleStep:
    case Nvt2:
    case NvtCollisions:
        return m.molGroups.size() >= 3 ? 6 : 3;
    default:
        return 0;
    }
}

/// The overall motions that nothing can change: in vacuum the momentum and the angular momentum, with one
/// component less when the moving atoms lie on a line; in a periodic box the momentum alone. Walls and frozen
/// atoms push the rest back, so with them none is kept.
int motionsKeptByTheForces(const MmMolecule& m, int moving)
{
    if (m.runFlags2.boundary() == Boundary::SoftWall || moving < m.natoms())
        return 0;
    // A lone atom cannot turn about its own centre, so only its momentum counts. No moving atom at
    // all also gives 3 here, which the cap in rigidMotionsOf brings down to 0.
    if (m.runFlags2.boundary() == Boundary::Periodic || moving <= 1)
        return 3;
    // Two atoms count as a line, so a diatomic in vacuum keeps 5 of its 6 coordinates constant and
    // has one left, its vibration.
    return onALine(std::span(m.xyz).first(moving)) ? 5 : 6;
}

/// Of three atoms or more: a pair of atoms is a line whatever it does.
std::vector<bool> findStraightMolecules(const MmMolecule& m)
{
    std::vector<bool> straight;
    for (int molecule = 0; molecule < std::ssize(m.molGroups); ++molecule) {
        const AtomRange atoms = atomsOfMolecule(m, molecule);
        straight.push_back(atoms.size() > 2 && onALine(std::span(m.xyz).subspan(atoms.first, atoms.size())));
    }
    return straight;
}

/// Those that hold no heat: kept by the forces or stopped by the run.
int rigidMotionsOf(const MmMolecule& m, int moving)
{
    // The larger count is taken and not the sum, because the two sets overlap: three bent atoms in
    // vacuum under Nvt have 6 kept and 3 stopped, which makes 6 and leaves 3 of 9 coordinates. The
    // cap keeps the count within the coordinates that exist, as for one moving atom, which can
    // lose no more than 3.
    return std::min(std::max(motionsKeptByTheForces(m, moving), motionsStoppedByTheRun(m)), 3 * moving);
}

// Has to come before any data in the host's numbering is read, since the masses and velocities are
// mapped to the order settled here.
Status checkAndOrder(MmMolecule& m)
{
    if (const Status status = checkMolecule(m); failed(status))
        return status;
    m.runFlags.set(RunFlag::NoTermZmat); // or the variable map would put the atoms in an order of its own
    // An ordering is kept only if there are molecules and each atom has its entry among the charge
    // groups; otherwise it is generated anew.
    const bool ordered = !m.molGroups.empty() && m.chargeGroups.posGroup.size() == m.xyz.size();
    return ordered ? Status::Ok : generateOrderingInfo(m);
}

Status findMasses(MmMolecule& m, std::span<const double> given, bool hostOrder)
{
    std::vector<double>& masses = m.dynamics.dynMasses;
    masses = hostOrder ? copyFromHostOrder(m, given) : std::vector<double>(given.begin(), given.end());
    // Gives the lookup below room to write when no masses were given. A list that is too short is
    // filled up with zeros, and an atom of mass 0 later gets an inverse mass of 0 and no drawn
    // velocity.
    masses.resize(m.xyz.size());
    const std::vector<int> commonestIsotopes(m.xyz.size(), -1);
    return given.empty() ? Status{getMasses(m.natoms(), m.atomicNumbers.data(), commonestIsotopes.data(),
                                            masses.data())}
                         : Status::Ok;
}

void printMoleculeCentres(MmMolecule& m)
{
    findMoleculeCentres(m, m.xyz);
    for (int molecule = 0; const Vec3& centre : m.dynamics.molCentres) {
        const AtomRange atoms = atomsOfMolecule(m, molecule);
        // The molecule's number advances inside this call, after its atom range was taken, so the
        // call must run once for each centre or the ranges fall out of step.
        ZQ_printf("Molecule %3d atoms %3d thru %3d Center of Mass: %10.5f %10.5f %10.5f\n", molecule++,
                  atoms.first, atoms.last, centre.x, centre.y, centre.z);
    }
}

/// Also what builds the force-field record.
Status preMinimize(MmMolecule& m, const DynamicsStart& start)
{
    // The minimization runs with the caller's cycle count, without solvent and with a tolSym that
    // is not negative.
    const SavedValue cycles(m.maxCycles, start.minimizeCycles);
    const SavedValue solvent(m.jobOpts.postSolvent, Solvent::None);
    const SavedValue noSymmetrySearch(m.jobOpts.tolSym, std::abs(m.jobOpts.tolSym));
    const Status status = doMinimize(m);
    if (status == Status::Cancelled)
        return status;
    // Running out of cycles is no failure here: the count is the caller's choice, and the start
    // needs a force field and a usable geometry, not a minimum. Other failures end the set-up and
    // name the place that asked for it.
    if (failed(status) && status != Status::NotConverged) {
        ZQ_printf("WARNING: Serious problems detected but not fixed\n");
        ZQ_printf("WARNING: In file %s on line %d\n", start.callerFile, start.callerLine);
        return status;
    }
    // The steps that follow read m.ff without a check, so a missing or stale record has to stop
    // the set-up here, as do MM4 and a run for typing only.
    const bool hasTerms =
        m.ff && !m.ffStale && !isMm4(m.jobOpts.ffCode) && !m.runFlags2.has(RunFlag2::TypingOnly);
    return hasTerms ? Status::Ok : Status::Failed;
}

// Relies on the frozen atoms forming one block at the end, so that a single count separates them
// from the moving ones. Free, free, frozen, frozen gives 2 moving atoms; free, frozen, free is
// refused.
Status findMovingAtoms(MmMolecule& m)
{
    DynamicsRun& run = m.dynamicsRun.get();
    // Without the flag an atom marked as frozen moves like the others.
    const auto isFrozen = [&](int mobility) {
        return mobility == frozenAtom && m.runFlags.has(RunFlag::Frozen);
    };
    const auto firstFrozen = std::ranges::find_if(m.movable, isFrozen);
    if (!std::all_of(firstFrozen, m.movable.end(), isFrozen)) {
        ZQ_printf("ERROR: frozen atoms must be grouped at end!\n");
        return Status::Failed;
    }
    // The flag promises at least one frozen atom, so it is cleared on both the molecule and its
    // force field when there is none.
    if (firstFrozen == m.movable.end()) {
        m.runFlags.clear(RunFlag::Frozen);
        m.ff->runFlags.clear(RunFlag::Frozen);
    }
    run.dynAtomCount = static_cast<int>(firstFrozen - m.movable.begin());
    // Needs the count just set. Both this and the search for straight molecules judge the geometry
    // as the minimization left it.
    run.rigidMotions = rigidMotionsOf(m, run.dynAtomCount);
    run.straightMolecules = findStraightMolecules(m);
    // Zero is the mark of an atom that does not respond to forces, so the frozen atoms and those
    // without mass keep it, and no division by zero takes place.
    run.invMasses.assign(m.xyz.size(), 0.0);
    for (int atom = 0; atom < run.dynAtomCount; ++atom)
        if (const double mass = m.dynamics.dynMasses[atom]; mass > 0)
            run.invMasses[atom] = 1 / mass;
    return Status::Ok;
}

void markHydrogenBondRoles(MmMolecule& m)
{
    constexpr char donor = 'D', acceptor = 'A', claimed = 1;
    // In g/mol: ordinary hydrogen at 1.008 is below it, deuterium at 2.014 is not.
    constexpr double heaviestHydrogen = 1.5;
    ContactMonitors& contacts = m.contacts;
    const auto markOf = [&](int atom) { return m.ff->propsOf(atom).daMark; };
    contacts.hbondRole.resize(m.xyz.size());
    contacts.hbondPartner.assign(m.xyz.size(), noAtom);
    for (int atom = 0; atom < m.natoms(); ++atom)
        contacts.hbondRole[atom] = markOf(atom);
    const auto has = [&](char role) { return std::ranges::count(contacts.hbondRole, role) > 0; };
    // Counted before the bonds are followed, since a claim may overwrite a donor's mark.
    bool anyDonor = has(donor);

    // Looks at one end of a bond, so each bond is passed in both directions. It reads the marks of
    // the force field and not the roles being written, so the claims of earlier bonds do not
    // affect later ones. If several bonds give an atom a partner, the last one stays.
    const auto follow = [&](int atom, int other) {
        const bool onAcceptor = markOf(other) == acceptor && m.dynamics.dynMasses[atom] < heaviestHydrogen;
        anyDonor |= onAcceptor;
        if (onAcceptor && atom < other)
            contacts.hbondRole[atom] = claimed;
        if (markOf(atom) == donor || (onAcceptor && atom < other))
            contacts.hbondPartner[atom] = other;
    };
    for (const Stretch& bond : m.ff->terms.stretches) {
        follow(bond.atoms[0], bond.atoms[1]);
        follow(bond.atoms[1], bond.atoms[0]);
    }
    // Can turn the flag on but not off: a setting made earlier survives.
    contacts.flagHBonds |= anyDonor && has(acceptor);
}

void constrainStart(MmMolecule& m, double target)
{
    // SHAKE works on copies, so a failed pass leaves the coordinates as they were. What it does to
    // the velocities is dropped, because the rounds below constrain them on their own.
    std::vector<Vec3> xyz = m.xyz, unused = m.dynamics.velocities;
    if (!failed(shake1(m, xyz, unused, m.xyz, 0.001)))
        m.xyz = xyz;
    // Constraining the velocities changes their kinetic energy, so each round measures the
    // temperature again and scales back to the target.
    for (int round = 0; round < 2; ++round) {
        constrainVelocitiesByProbe(m);
        const double t = temperatureOf(twiceKineticEnergy(m), m.dynamicsRun.get().internalFreedom());
        if (m.ff->printLevel > 2)
            ZQ_printf("Initial Target Temperature = %10.4f\n", t);
        // Temperature goes with the square of the speed, hence the root: 270 K measured for a
        // target of 300 K gives a factor of about 1.054. A temperature of 0, from atoms at rest or
        // no freedom left, would mean a division by zero.
        if (t > 0)
            scaleVelocities(m, std::sqrt(target / t));
    }
}

/// The rounds above stop the molecules' centres, but not a single molecule's turning.
void startWithoutOverallMotion(MmMolecule& m, double target)
{
    // Has to precede the scaling, since the motion taken out carries kinetic energy with it.
    removeOverallMotion(m);
    const double t = temperatureOf(twiceKineticEnergy(m), m.dynamicsRun.get().internalFreedom());
    if (t > 0)
        scaleVelocities(m, std::sqrt(target / t));
}

void drawVelocities(MmMolecule& m, double target)
{
    const DynamicsRun& run = m.dynamicsRun.get();
    // Atoms with an inverse mass of 0 are passed over and stay at the zero velocity that the
    // set-up gave them.
    for (int atom = 0; atom < run.dynAtomCount; ++atom)
        for (int axis = 0; axis < 3 && run.invMasses[atom] > 0; ++axis)
            m.dynamics.velocities[atom][axis] = BoltzmannRandom(m.dynamics.dynMasses[atom], target);

    const Ensemble ensemble = m.jobOpts.ensemble;
    const int mode = exactCoupling + (ensemble < Ensemble::Nve2 ? 0 : static_cast<int>(ensemble));
    printCurDynStep(m, false, -11, 0, nullptr, nullptr);
    // Each round takes out the overall motion and scales to the target, with a time step of 0. The
    // negative step numbers tell the draw itself, -11, from the state after each round.
    for (int shownStep : {-12, -13, -14}) {
        berendsenMod2(m, mode, true, true, 0, target);
        printCurDynStep(m, false, shownStep, 0, nullptr, nullptr);
    }
    if (conservesOverallMotion(m))
        startWithoutOverallMotion(m, target);
    // Comes last, so that the constraints act on the velocities the run will start with.
    if (run.shakeCount() > 0)
        constrainStart(m, target);
}

void adoptVelocities(MmMolecule& m, const DynamicsStart& start)
{
    const std::vector<Vec3> supplied =
        start.hostOrder ? copyFromHostOrder(m, start.velocities)
                        : std::vector<Vec3>(start.velocities.begin(), start.velocities.end());
    // Frozen atoms keep their zero velocity whatever was supplied. The list must hold at least as
    // many entries as there are moving atoms.
    std::copy_n(supplied.begin(), m.dynamicsRun.get().dynAtomCount, m.dynamics.velocities.begin());
    if (start.keepsSuppliedMotion)
        return;
    const bool smallCluster = m.runFlags2.boundary() == Boundary::Vacuum && m.molGroups.size() < 3;
    // Only the overall motion is taken out. Scaling is off, so the supplied velocities are not
    // brought to the requested temperature.
    for (int round = 0; round < (smallCluster ? 2 : 1); ++round)
        berendsenMod2(m, 0, true, false, 0, start.temperature);
}

void reportStart(MmMolecule& m, bool velocitiesSupplied)
{
    DynamicsRun& run = m.dynamicsRun.get();
    EnergySummary summary;
    summarizeEs2(m, summary);
    const double kinetic = summary.kinetic[Motion::Total];
    run.curTemp = summary.temperature[Motion::Total];
    noteEnergiesPerMolecule(m, kinetic + run.basePotE, kinetic, run.basePotE);
    if (velocitiesSupplied)
        run.startTemp = run.curTemp;
    // The state above is recorded at any print level; only the table depends on it.
    if (m.ff->printLevel <= 0)
        return;

    if (velocitiesSupplied && m.ff->printLevel > 2)
        ZQ_printf("Current Temperature = %10.4f\n", run.curTemp);
    if (velocitiesSupplied)
        ZQ_printf("\n     : %4s %12s %7s %12s %10s %13s\n", "iter", "time", "E", "KE", "T", "U");
    else
        ZQ_printf("\n     : %4s %12s %7s %12s %10s %12s %11s %11s\n", "iter", "time", "E", "KE", "T", "T_t",
                  "T_r", "U");
    ZQ_printf(" Step: %4d %12.3f %13s %10s %10s %10s %10s %10s\n", 0, 0.0,
              engineering(kinetic + run.basePotE, 4).c_str(), engineering(kinetic, 3).c_str(),
              engineering(run.curTemp, 3).c_str(), engineering(0, 3).c_str(), engineering(0, 3).c_str(),
              engineering(run.basePotE, 4).c_str());
}

// Each step uses what the one before left: the masses need the order, and the OPLS terms and the
// moving atoms need the force field that the minimization builds.
Status prepareSystem(MmMolecule& m, const DynamicsStart& start)
{
    if (const Status status = checkAndOrder(m); failed(status))
        return status;
    if (const Status status = findMasses(m, start.masses, start.hostOrder); failed(status))
        return status;
    if (const Status status = preMinimize(m, start); failed(status))
        return status;
    if (m.printLevel >= 6)
        printMoleculeCentres(m);
    if (start.applyOpls)
        for (const char* kind : {"BOND", "ANGLE", "TORSION"})
            OPLS_SETUP(kind, &m);
    return findMovingAtoms(m);
}

} // namespace

Status setUpDynamics(MmMolecule& m, const DynamicsStart& start)
{
    if (const Status status = prepareSystem(m, start); failed(status))
        return status;
    DynamicsRun& run = m.dynamicsRun.get();
    m.step = -1;
    m.dynamics.velocities.assign(m.xyz.size(), {});
    m.dynamics.accelerations.assign(m.xyz.size(), {});
    // Also the reference by which the end of the set-up sees whether the atoms were moved.
    run.previousXyz = m.xyz;
    run.averages = {};

    markHydrogenBondRoles(m);
    // Must precede the velocities, because each constraint takes away one degree of freedom: 100
    // moving atoms with 40 constraints and 3 rigid motions leave 300 - 40 - 3 = 257.
    listConstraints(m, start.useCurrentLengths);
    if (run.shakeCount() > 0 && m.ff->printLevel > 0)
        ZQ_printf("\n SHAKE Constraints has been called\n Number of Constraints = %10d\n", run.shakeCount());
    if (const Status status = evaluateGradient(m, fullGradient); failed(status))
        return status;
    // The report on the start adds this to the kinetic energy, so the gradient is evaluated before
    // the velocities are made.
    run.basePotE = m.ff->eval.energy[EnergySlot::Total];

    if (start.velocities.empty())
        drawVelocities(m, start.temperature);
    else
        adoptVelocities(m, start);
    reportStart(m, !start.velocities.empty());
    findMoleculeCentres(m, m.xyz);
    // Satisfying the constraints may have shifted atoms, and the gradient handed on must belong to
    // the final coordinates.
    if (m.xyz != run.previousXyz)
        if (const Status status = evaluateGradient(m, fullGradient); failed(status))
            return status;
    m.dynamics.virialSum = startVirial(m);
    return Status::Ok;
}

} // namespace zq

int SetUp_DynFF(MmMolecule* m, double* velocities, double* gradient, double* masses, double* invMasses,
                int applyOpls, double temperature, double fieldStrength, double boxX, double boxY,
                double boxZ, int useCurrentLengths, int velocitiesSupplied, int minimizeCycles, int resume,
                const char* callerFile, int callerLine)
{
    using namespace zq;
    // All four arrays are required even when velocities and masses are not supplied, since they
    // also receive the results.
    return guarded(velocities && gradient && masses && invMasses ? m : nullptr, [&] {
        const std::size_t count = m->xyz.size();
        m->boxEdges = {boxX, boxY, boxZ};
        m->jobOpts.fieldStrength = fieldStrength;
        const Status status = setUpDynamics(
            *m, {.temperature = temperature,
                 .velocities = {reinterpret_cast<const Vec3*>(velocities), velocitiesSupplied ? count : 0},
                 .masses = {masses, resume ? count : 0},
                 .minimizeCycles = minimizeCycles,
                 .applyOpls = applyOpls != 0,
                 .useCurrentLengths = useCurrentLengths != 0,
                 .hostOrder = true,
                 .callerFile = callerFile ? callerFile : "",
                 .callerLine = callerLine});
        // After a failure nothing is copied, and the host's arrays keep their contents.
        if (failed(status))
            return status;
        const auto hostPoints = [&](double* values) {
            return std::span(reinterpret_cast<Vec3*>(values), count);
        };
        copyToHostOrder(*m, std::span<const Vec3>(m->dynamics.velocities), hostPoints(velocities));
        // The accelerations hold the gradient at this point, which is what the host's array
        // receives.
        copyToHostOrder(*m, std::span<const Vec3>(m->dynamics.accelerations), hostPoints(gradient));
        copyToHostOrder(*m, std::span<const double>(m->dynamics.dynMasses), std::span(masses, count));
        copyToHostOrder(*m, std::span<const double>(m->dynamicsRun.get().invMasses),
                        std::span(invMasses, count));
        return status;
    });
}
