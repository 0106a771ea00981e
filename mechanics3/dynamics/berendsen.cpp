/*
 * Follows an integration step by drawing the temperature and the pressure towards their targets.
 * berendsenMod takes out drift and overall motion, scales the velocities, and then measures the
 * pressure that coupleToPressure acts on. The order matters, since each stage reads the velocities
 * that the one before it left. The potential energy taken by scaling the box is booked in the run,
 * where the driver's check of the conserved energy finds it.
 */
#include "mechanics3/dynamics/berendsen.hpp"

#include "mechanics3/dynamics/kinetic_energy.hpp"
#include "mechanics3/dynamics/motion.hpp"
#include "mechanics3/dynamics/pressure.hpp"
#include "mechanics3/energy/evaluator.hpp"

#include <zqmin/runtime/output.h>

namespace zq {
namespace {

/// The potential energy at the molecule's coordinates, less that of the last evaluation, which the record
/// keeps: its gradient, slices, virials and per-atom energies are those of the step.
double potentialChangeSinceTheStep(MmMolecule& m)
{
    _MMFFprops& ff = *m.ff;
    const Evaluation step = ff.eval;
    const std::vector<double> atomEnergy = m.dynamics.atomEnergy;
    const double virialSum = m.dynamics.virialSum, wallVirial = m.dynamics.wallVirial;
    // The evaluation gets a copy, which it may change without moving the atoms.
    std::vector<Vec3> xyz = m.xyz;
    const double now = evaluateCartesian(ff, xyz, CalcMode{Derivatives::None}).energy;
    ff.eval = step;
    m.dynamics.atomEnergy = atomEnergy;
    m.dynamics.virialSum = virialSum;
    m.dynamics.wallVirial = wallVirial;
    return now - step.energy[EnergySlot::Total];
}

} // namespace

void coupleToPressure(MmMolecule& m, double h, double pressureNow)
{
    if (boxVolume(m) == 0)
        return;
    // A pressure above the target widens the box. With h / pressureCouplingTime = 0.001, target 1
    // and pressure 31, the volume grows by 1.03 and an edge by its cube root, about 1.0099.
    const double mu =
        std::cbrt(1 - h * (m.jobOpts.dynPressure - pressureNow) / m.jobOpts.pressureCouplingTime);
    m.boxEdges *= mu;
    for (int molecule = 0; Vec3 & centre : m.dynamics.molCentres) {
        // Molecules move whole, which keeps their bond lengths. The shift needs the old centre: at
        // 10 with mu = 1.01 it is 0.1, and the centre then becomes 10.1.
        shiftMolecule(m, molecule++, (mu - 1) * centre);
        centre *= mu;
    }
    DynamicsRun& run = m.dynamicsRun.get();
    run.latestBoxHeat = m.ff ? -potentialChangeSinceTheStep(m) : 0;
    run.boxHeat += run.latestBoxHeat;
}

void berendsenMod(MmMolecule& m, double h, bool stoppedAnAtom)
{
    constexpr int stepsBetweenDriftRemovals = 10;
    DynamicsRun& run = m.dynamicsRun.get();
    const MmJobOpts& opts = m.jobOpts;
    const bool thermostat = opts.ensemble != Ensemble::Nph;

    if ((m.step + 1) % stepsBetweenDriftRemovals == 0) {
        const double removed = removeDrift(m);
        if (m.printLevel >= 4)
            ZQ_printf("Removing %12.5e balistic block energy\n", 5 * removed);
    }
    if (thermostat && conservesOverallMotion(m))
        removeOverallMotion(m);
    run.curTemp = temperatureOf(twiceKineticEnergy(m), run.internalFreedom());
    if (thermostat && run.curTemp > 0) {
        const double lambda = weakCouplingFactor(opts.dynTemp, run.curTemp, h / (2 * opts.tempCouplingTime));
        scaleVelocities(m, lambda);
        // Kinetic energy goes with the square of the speed: lambda = 1.01 takes 300 K to 306.03 K.
        run.curTemp *= lambda * lambda;
    }

    const Pressure now = pressure(m, run.dynAtomCount < 2 ? run.freeCoordinates() : run.internalFreedom());
    notePressure(m, now, stoppedAnAtom);
    if (scalesBox(opts.ensemble))
        coupleToPressure(m, h, now.total);
    if (boxVolume(m) > 0 && m.printLevel >= 4) {
        ZQ_printf(" Pressure = %12.5f  %12.5f atm\n", now.total, now.wall);
        if (thermostat && m.printLevel >= 5)
            ZQ_printf(" Box  %10.5f  %10.5f  %10.5f\n", m.boxEdges.x, m.boxEdges.y, m.boxEdges.z);
    }
}

} // namespace zq
