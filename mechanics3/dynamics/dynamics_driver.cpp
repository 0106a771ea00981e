// The loop of a run: step, print, store a checkpoint, publish.

#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/saved_value.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/dynamics/checkpoints.hpp"
#include "mechanics3/dynamics/dynamics_setup.hpp"
#include "mechanics3/dynamics/integrators.hpp"
#include "mechanics3/dynamics/kinetic_energy.hpp"
#include "mechanics3/dynamics/motion.hpp"
#include "mechanics3/dynamics/random_velocities.hpp"
#include "mechanics3/dynamics/step_table.hpp"
#include "mechanics3/energy/energy_report.hpp"
#include "mechanics3/energy/evaluator.hpp"
#include "mechanics3/molecule/plausibility.hpp"
#include "mechanics3/molecule/publish.hpp"
#include "mechanics3/molecule/soft_kill.hpp"
#include "mechanics3/optimize/pair_sort.hpp"
#include "mechanics3/optimize/run_report.hpp"

#include <zqmin/runtime/output.h>
#include <zqmin/runtime/system.h>

namespace zq {
namespace {

Status integrate(MmMolecule& m)
{
    if (m.wallMode >= 3) {
        m.jobOpts.ensemble = Ensemble::Nvt;
        return verlet3(m);
    }
    if (m.jobOpts.noseHooverMode != NoseHoover::Off)
        return respa(m);
    return m.jobOpts.ensemble == Ensemble::Tovi ? verlet4_tovi(m) : verlet3(m);
}

void printTiming(MmMolecule& m)
{
    const int interval = m.jobOpts.printEvery;
    if (m.printLevel < 3 || interval == 0 || (m.step + 1) % interval != 0)
        return;
    double& clock = m.dynamicsRun.get().lastTimingCpu;
    const double seconds = cputime_() - clock;
    merckpre_(*m.ff);
    ZQ_printf("  Elapsed Time: %6.3f s   %6.5f s/step\n\n", seconds, seconds / interval);
    clock = cputime_();
}

Status startFresh(MmMolecule& m)
{
    if (m.randomSeed != 0 && m.randomSeed != Settings::unseeded)
        seedVelocities(m.randomSeed);
    DynamicsStart start{
        .temperature = m.jobOpts.dynTemp, .callerFile = "dynamics_driver.cpp", .callerLine = __LINE__};
    const std::vector<Vec3>& supplied = m.dynamics.initialVelocities;
    if (!m.runFlags.has(RunFlag::NewVelocities) && supplied.size() == m.xyz.size()) {
        start.velocities = supplied;
        start.keepsSuppliedMotion = true;
    }
    const bool developer = m.messageLevel() >= developerMessageLevel;
    if (developer)
        ZQ_printf("DEBUG: before setup_dynFF\n");
    const Status status = setUpDynamics(m, start);
    if (developer)
        ZQ_printf("DEBUG: after setup_dynFF %x %x\n", m.serial, m.natoms());
    if (failed(status) || start.velocities.empty())
        return status;
    // The run starts from the velocities as they were given; frozen atoms keep still.
    std::copy_n(supplied.begin(), m.dynamicsRun.get().dynAtomCount, m.dynamics.velocities.begin());
    return status;
}

/// A run goes on only with the atoms and the force field that it left.
bool canContinue(MmMolecule& m)
{
    return m.dynamics.runTime > 0 && m.ff && !m.ffStale &&
           m.dynamicsRun.get().invMasses.size() == m.xyz.size();
}

class Simulation {
public:
    explicit Simulation(MmMolecule& molecule)
        : m(molecule), run(m.dynamicsRun.get()), checkpoints(m), publishedStep(m.step)
    {
    }

    Status runToEnd()
    {
        if (m.printLevel >= 3)
            ZQ_printf(" Dynamics setup time %7.3f\n", cputime_());
        run.lastTimingCpu = cputime_();
        run.stoppedMoves = 0;
        run.stoppedAtoms.clear();
        run.stopHeat = 0;
        run.bathHeat = run.boxHeat = run.latestBoxHeat = 0;
        run.loosenedShake = {};
        Status status = Status::Ok;
        while (m.step < m.maxCycles && !failed(status)) {
            status = doDynamics1(m);
            recordStep();
            if (!failed(status))
                status = blownUp() ? stepFailed : Status::Ok;
            if (!failed(status) && checkpoints.isDue()) {
                if (const Status refusal = checkpoints.write(); failed(refusal))
                    return refusal;
                publish();
            } else if (m.runFlags.has(RunFlag::Interactive) && refreshIsDue()) {
                publish();
            }
            status = verdictOn(status);
        }
        const double finalEnergy = finish();
        return refuseImplausibleResult(m, finalEnergy, verdictOnConstraints(status));
    }

private:
    double totalEnergy()
    {
        EnergySummary summary;
        summarizeEs2(m, summary);
        return summary.kinetic[Motion::Total] + summary.potential - run.basePotE;
    }

    void recordStep()
    {
        if (m.step == 0 || !anyStep)
            previousTotal = totalEnergy();
        if (m.step == 0)
            initialEnergy = previousTotal;
        anyStep = true;
        if (m.ff->printLevel >= 1)
            printCurDynStep(m, m.step == 0 || (m.step + 1) % 1000 == 0, m.step, run.basePotE, &previousTotal,
                            &lineCpu);
    }

    /// What the equations of motion conserve, kcal/mol, with what the speed limit took from the atoms it
    /// stopped: the total without a bath; with a velocity-scaling
    /// bath, the total and the heat the bath took, and with its barostat also the potential energy that
    /// scaling the box took, but for the latest scaling, which came after the evaluation that `total` holds;
    /// with the chain, the total and the energy of the chain and the barostat, the piston's motion and the
    /// work against the outer pressure included.
    double conservedEnergy(double total) const
    {
        if (m.jobOpts.noseHooverMode != NoseHoover::Off && m.wallMode < 3)
            return run.molTotalE * static_cast<double>(std::max<std::size_t>(m.molGroups.size(), 1)) /
                   kJPerKcal;
        return total + run.bathHeat + run.boxHeat - run.latestBoxHeat + run.stopHeat;
    }

    /// A step that leaves the energy or the temperature beyond any physical meaning ends the run.
    bool blownUp()
    {
        constexpr double boltzmann = 0.0019872041; // kcal/mol/K
        const int freedom = run.internalFreedom();
        const double reference = std::max(m.jobOpts.dynTemp, coolestReference);
        const double total = kcalOf(twiceKineticEnergy(m)) + m.ff->eval.energy[EnergySlot::Total];
        const double conserved = conservedEnergy(total);
        if (!startEnergy)
            startEnergy = conserved;
        if (!std::isfinite(total)) {
            ZQ_printf("ERROR: the energy of step %d is not finite; the run blew up\n", m.step);
            return true;
        }
        if (freedom > 0) {
            const double t = temperatureOf(twiceKineticEnergy(m), freedom);
            if (!std::isfinite(t) || t > hottestFactor * reference) {
                ZQ_printf("ERROR: the temperature of step %d (%.6g K) is beyond %g K; the run blew up\n",
                          m.step, t, hottestFactor * reference);
                return true;
            }
        }
        const double allowed = std::max(freedom, 1) * boltzmann * reference;
        if (startEnergy && conserved - *startEnergy > allowed) {
            ZQ_printf(
                "ERROR: the conserved energy of step %d rose by %.6g kcal/mol from the start (more than "
                "%.6g); the run blew up\n",
                m.step, conserved - *startEnergy, allowed);
            return true;
        }
        return false;
    }

    void reportStoppedAtoms() const
    {
        if (run.stoppedMoves > 0)
            ZQ_printf(
                "Warning: the speed limit stopped %d atom(s) %d time(s) in this run, taking %.6g kcal/mol "
                "from them; the step may be too long\n",
                static_cast<int>(std::ranges::count(run.stoppedAtoms, true)), run.stoppedMoves, run.stopHeat);
    }

    /// Constraints met only at a loosened tolerance were not met.
    Status verdictOnConstraints(Status status) const
    {
        const LoosenedShake& loosened = run.loosenedShake;
        if (loosened.passes() == 0 || status != Status::Ok)
            return status;
        ZQ_printf("ERROR: SHAKE held the constraints only to %g, not to SHAKE_TOL=%g, in %d position and %d "
                  "velocity passes\n",
                  loosened.loosest, m.jobOpts.shakeTol, loosened.positionPasses, loosened.velocityPasses);
        return loosened.positionPasses > 0 ? stepFailed : velocityShakeFailed;
    }

    Status verdictOn(Status step) const
    {
        if (failed(step)) {
            ZQ_printf("Warning: Dynamics step failed (%d)\n", code(step));
            return step;
        }
        if (!stopRequested(m))
            return Status::Ok;
        ZQ_printf(" Job terminatide early\n");
        return Status::Cancelled;
    }

    bool refreshIsDue() const
    {
        const double waited = elaptime_() - publishedWall;
        return m.jobOpts.refreshTime <= 0 || waited > m.jobOpts.refreshTime || waited < 0;
    }

    void publish()
    {
        const double wall = elaptime_(), cpu = cputime_();
        publishStep(m, m.xyz, {.energy = publishedEnergy(), .value2 = run.molKinE, .step = m.step});
        if (m.printLevel >= 4)
            ZQ_printf("DEBUG: refreshed builder @ %5d (%2d) wall: %5.3f  cpu: %5.3f %5.3f\n", m.step + 1,
                      m.step - publishedStep, wall - publishedWall, cpu - publishedCpu, cputime_() - cpu);
        publishedStep = m.step;
        publishedWall = wall;
        publishedCpu = cpu;
    }

    /// The potential energy of the geometry shown: that of the last step during the run, that of the final
    /// geometry at its end.
    double publishedEnergy() const { return finished ? m.finalEnergy : m.ff->eval.energy[EnergySlot::Total]; }

    /// The final results belong to the final state: the potential energy of the final geometry, evaluated
    /// afresh since a step of a multi-step recipe leaves out the far pairs, and the kinetic energy of the
    /// final velocities.
    void keepFinalState()
    {
        std::vector<Vec3> xyz = m.xyz; // reclassifying in a periodic box may carry molecules back into it
        m.finalEnergy = evaluateCartesian(*m.ff, xyz, {Derivatives::None, {CalcFlag::Reclassify}}).energy;
        m.secondResult = kcalOf(twiceKineticEnergy(m));
        finished = true;
    }

    /// Answers the final energy of the step table, the total less the base potential energy.
    double finish()
    {
        const double finalEnergy = anyStep ? totalEnergy() : 0;
        keepFinalState();
        reportStoppedAtoms();
        if (m.ff->printLevel >= 2) {
            ZQ_printf(" Sum: %2s   Final Energy  %13s \n", "", engineering(finalEnergy, 4).c_str());
            ZQ_printf(" Sum: %2s Initial Energy  %13s \n", "", engineering(initialEnergy, 4).c_str());
        }
        storeScalar(m.propDict, "DYN_BASE_POT_E", run.basePotE);
        storeScalar(m.propDict, "DYN_INIT_ENERGY", initialEnergy);
        storeScalar(m.propDict, "DYN_FINAL_ENERGY", finalEnergy);
        if ((m.printLevel >= 2 ? m.printLevel - 1 : m.printSlots.level(PrintTopic::Geometry)) >= 2)
            p_geomG(*m.ff, m.xyz);
        if (m.runFlags.has(RunFlag::Interactive))
            publish();
        return finalEnergy;
    }

    static constexpr double coolestReference = 100; ///< K, for runs that start cold
    static constexpr double hottestFactor = 100;    ///< times the reference

    MmMolecule& m;
    DynamicsRun& run;
    CheckpointWriter checkpoints;
    bool anyStep = false, finished = false;
    double initialEnergy = 0, previousTotal = 0;
    std::optional<double> startEnergy; ///< conserved, of the first step of this call
    double lineCpu = cputime_();
    int publishedStep;
    double publishedWall = elaptime_(), publishedCpu = cputime_();
};

Status simulate(MmMolecule& m)
{
    const bool continues = canContinue(m);
    if (!continues)
        m.dynamics.runTime = 0;
    const Status status = continues ? reset_nb_ranges(m.xyz, m, *m.ff) : startFresh(m);
    return failed(status) ? status : Simulation(m).runToEnd();
}

} // namespace

Status doDynamics1(MmMolecule& m, bool forceEnsemble4, bool timeBack)
{
    m.symmetry = {};
    std::optional<SavedValue<Ensemble>> forced;
    if (forceEnsemble4)
        forced.emplace(m.jobOpts.ensemble, Ensemble::SingleStep);
    if (const Status status = integrate(m); failed(status))
        return status;
    if (m.dynamics.nbRampState == Ramp::Skipped)
        m.dynamics.nbRampState = Ramp::Rising;
    printTiming(m);
    if (timeBack)
        m.dynamics.runTime -= 2 * m.jobOpts.dynStep;
    return Status::Ok;
}

} // namespace zq

int doDynamics(MmMolecule* m)
{
    return zq::guarded(m, [&] { return zq::simulate(*m); });
}
