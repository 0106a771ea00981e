// The extended-system equations of motion of Martyna, Tuckerman, Tobias and Klein (Mol. Phys. 87, 1117).

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/format.hpp"
#include "mechanics3/dynamics/integrators.hpp"
#include "mechanics3/dynamics/kinetic_energy.hpp"
#include "mechanics3/dynamics/motion.hpp"
#include "mechanics3/dynamics/pressure.hpp"
#include "mechanics3/dynamics/shake.hpp"
#include "mechanics3/dynamics/step_table.hpp"
#include "mechanics3/nonbonded/verlet_list.hpp"

#include <zqmin/runtime/output.h>

namespace zq {
namespace {

constexpr double boltzmann = 0.8317763; // mechanical energy for each kelvin
constexpr int chainEnd = ExtendedSystem::chainLength - 1;

/// What the particles are coupled to. With no degree of freedom, no temperature or no box, a bath is off.
struct Baths {
    explicit Baths(MmMolecule& m)
        : freedom(m.dynamicsRun.get().internalFreedom()), kT(boltzmann * m.jobOpts.dynTemp)
    {
        using enum NoseHoover;
        const NoseHoover mode = m.jobOpts.noseHooverMode;
        thermostat = mode != Nve && mode != Nph && freedom > 0 && kT > 0;
        barostat = (mode == Nph || mode == Npt) && freedom > 0 && boxVolume(m) > 0;
    }

    /// The barostat is one more degree of freedom for the thermostat to keep warm.
    int coupledFreedom() const { return freedom + barostat; }

    int freedom;
    double kT;
    bool thermostat, barostat;
};

/// Half a step of the chain and the barostat. `virialExcess` is the virial less three times the target
/// pressure times the volume. Answers the factor for the velocities of the particles.
double nhcpisoint(ExtendedSystem& s, const Baths& baths, double twiceKinetic, double virialExcess, double dt)
{
    constexpr int repeats = 4;
    // The weights are about 1.351, -1.702 and 1.351. The middle substep runs backwards in time,
    // and their sum of 1 makes the whole call cover just the half step.
    const double outerWeight = 1 / (2 - std::cbrt(2.0)); // Suzuki-Yoshida, fourth order
    // This divides by the freedom, so the function may only be called with a bath switched on,
    // which implies a positive freedom.
    const double alpha = 1 + 3.0 / baths.freedom;
    ExtendedSystem::Chain& v = s.nhcVel;
    ExtendedSystem::Chain& g = s.nhcForce;

    const auto pushLink = [&](int k, double d) {
        // The next link's friction is applied in two equal parts, before and after the push, which
        // keeps the update symmetric in time. The last link has nothing beyond it and feels no
        // drag.
        const double drag = k < chainEnd ? std::exp(-v[k + 1] * d / 8) : 1;
        v[k] = (v[k] * drag + g[k] * d / 4) * drag;
    };
    const auto renewForce = [&](int k) {
        // The first link compares the kinetic energy of particles and barostat with its target.
        // Every later link does so for the link before it, which counts as one freedom.
        const double excess =
            k == 0 ? twiceKinetic + s.baroMass * square(s.baroVel) - baths.coupledFreedom() * baths.kT
                   : s.nhcMass[k - 1] * square(v[k - 1]) - baths.kT;
        g[k] = excess / s.nhcMass[k];
    };
    const auto pushBarostat = [&](double d) {
        const double drag = std::exp(-v[0] * d / 8);
        const double force = baths.barostat ? (alpha * twiceKinetic + virialExcess) / s.baroMass : 0;
        s.baroVel = (s.baroVel * drag + force * d / 4) * drag;
    };

    // Only the first link's force depends on the particles, which have changed since the last
    // call. The other forces were renewed at the end of that call and still hold. Without a
    // thermostat the zeroed chain exerts no drag on the barostat or the particles.
    if (baths.thermostat)
        renewForce(0);
    else
        v = g = {};
    double scale = 1;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (const double weight : {outerWeight, 1 - 2 * outerWeight, outerWeight}) {
            const double d = weight * dt / repeats;
            for (int k = chainEnd; baths.thermostat && k >= 0; --k)
                pushLink(k, d);
            pushBarostat(d);
            const double factor = std::exp(-(alpha * s.baroVel + v[0]) * d / 2);
            scale *= factor;
            // The particles are scaled only after the return, so the kinetic energy is tracked
            // here to give the later substeps the right forces.
            twiceKinetic *= square(factor);
            for (int k = 0; k <= chainEnd; ++k)
                s.nhcPos[k] += v[k] * d / 2;
            pushBarostat(d);
            // This sweep runs from the first link outwards, mirroring the inward sweep above. Each
            // force is renewed just before its push because it needs the new velocity of the link
            // before.
            for (int k = 0; baths.thermostat && k <= chainEnd; ++k) {
                renewForce(k);
                pushLink(k, d);
            }
        }
    }
    return scale;
}

class ExtendedStep {
public:
    explicit ExtendedStep(MmMolecule& molecule)
        : m(molecule), run(m.dynamicsRun.get()), baths(m), dt(m.jobOpts.dynStep)
    {
    }

    // The order matters: the coordinates move with the old accelerations, the box follows,
    // molecules are wrapped into the new box, and only then are the forces evaluated for the
    // second half. A failure before the step counter advances can still leave the coordinates and
    // velocities changed.
    Status take()
    {
        constexpr int stepsBetweenDriftRemovals = 10;
        chooseMasses();
        // A velocity left over from a run with a barostat would otherwise go on stretching the box
        // and the coordinates.
        if (!baths.barostat)
            run.extended.baroVel = 0;
        if (m.step < 0)
            startUp();
        const double wallPressure = pressure(m, baths.freedom).wall;

        // The first half computes the new coordinates from this copy, so repeating it does not add
        // up the moves.
        run.previousXyz = m.xyz;
        if (const Status status = untilConsistent(&ExtendedStep::firstHalf); failed(status))
            return status;
        // The edges grow by the same factor as the coordinates in the first half, where
        // square(growth) equals exp(baroVel * dt).
        m.boxEdges *= std::exp(run.extended.baroVel * dt);
        wrapByCentresOfMass();
        if (const Status status = evaluateAccelerations(m, fullGradient); failed(status))
            return status;
        ++m.step;
        m.dynamics.runTime += dt;
        freeThePiercedFloor();
        if (const Status status = untilConsistent(&ExtendedStep::secondHalf); failed(status))
            return status;

        // The thermostat's scaling would feed the overall motion, so it is taken out after the
        // last coupling of the step.
        if (baths.thermostat && conservesOverallMotion(m))
            removeOverallMotion(m);
        report(wallPressure);
        if (m.step % stepsBetweenDriftRemovals == 0 && m.runFlags2.boundary() != Boundary::SoftWall)
            removeDriftKeepingEnergy(m);
        return Status::Ok;
    }

private:
    void chooseMasses()
    {
        const MmJobOpts& opts = m.jobOpts;
        const int coordinates = 3 * run.dynAtomCount;
        // Without a positive setting the masses already in the extended system stay. The fill
        // comes first, so the first link's factor does not pile up from step to step. With 100
        // moving atoms, 300 K and a setting of 0.1, the links get 24.951 and the first one 7485.3.
        if (opts.nhThermostatMass > 0) {
            run.extended.nhcMass.fill(8.317 * opts.dynTemp * square(opts.nhThermostatMass));
            run.extended.nhcMass[0] *= coordinates;
        }
        if (opts.nhBarostatMass > 0)
            run.extended.baroMass = coordinates * 831.7 * square(opts.nhBarostatMass);
    }

    void startUp()
    {
        run.extended.baroVel = run.shakeVirial = 0;
        if (m.runFlags2.has(RunFlag2::ToviNonbonded))
            buildVerletList(*m.ff, m.xyz);
        // The set-up leaves a plain gradient here. Later steps start from the accelerations of the
        // step before, so this conversion must run at start-up only.
        gradientToAccelerations(m);
        removeDrift(m);
    }

    /// The barostat feels the constraint forces, which depend on it: so a half step is tried until they
    /// settle.
    Status untilConsistent(Status (ExtendedStep::*half)())
    {
        constexpr int maxPasses = 12;
        if (!baths.barostat)
            return (this->*half)();
        const std::vector<Vec3> velocities = m.dynamics.velocities;
        const ExtendedSystem extended = run.extended;
        // Taken once, before the trials, so that they differ only in the constraint virial.
        forceVirial = atomicVirial(m);
        for (int pass = 1;; ++pass) {
            const double assumed = run.shakeVirial;
            const Status status = (this->*half)();
            // After the last pass the result is accepted even if the constraint virial has not
            // settled.
            if (failed(status) || std::abs(run.shakeVirial - assumed) < 0.001 || pass == maxPasses)
                return status;
            // Velocities and baths go back to their state before the trial, but the constraint
            // virial is kept: it is the better guess for the next pass.
            m.dynamics.velocities = velocities;
            run.extended = extended;
        }
    }

    void couple()
    {
        // With both baths off the freedom may be zero, by which the coupling would divide.
        if (!baths.thermostat && !baths.barostat)
            return;
        const double outside = 3 * mechanicalPerKcal * pressureVolumeEnergy(m);
        scaleVelocities(m, nhcpisoint(run.extended, baths, twiceKineticEnergy(m),
                                      forceVirial + run.shakeVirial - outside, dt));
    }

    Status firstHalf()
    {
        couple();
        kick(m, dt / 2);
        const double x = run.extended.baroVel * dt / 2, growth = std::exp(x);
        // The limit of sinh(x) / x at zero is 1, so without a barostat the drift is dt and this is
        // plain velocity Verlet. Atoms from dynAtomCount on are neither moved nor scaled with the
        // box.
        const double drift = dt * growth * (x == 0 ? 1 : std::sinh(x) / x);
        for (int atom = 0; atom < run.dynAtomCount; ++atom)
            m.xyz[atom] = square(growth) * run.previousXyz[atom] + drift * m.dynamics.velocities[atom];
        return shake1(m, m.xyz, m.dynamics.velocities, run.previousXyz, dt);
    }

    Status secondHalf()
    {
        kick(m, dt / 2);
        // With a barostat the coupling uses the assumed constraint virial, and shake2 follows so
        // that the caller can compare the two. Without one, no trial is needed, and the chain acts
        // on velocities that shake2 has already corrected.
        if (baths.barostat)
            couple();
        const Status status = shake2(m, dt);
        if (!baths.barostat)
            couple();
        return status;
    }

    void wrapByCentresOfMass()
    {
        if (m.runFlags2.boundary() != Boundary::Periodic)
            return;
        findMoleculeCentres(m, m.xyz);
        // The centres are taken to be in the order of the molecules. The margin is zero, so a
        // molecule is wrapped as soon as its centre leaves the box.
        for (int molecule = 0; const Vec3& centre : m.dynamics.molCentres)
            shiftMolecule(m, molecule++, wrappingShift(m, centre, {}));
    }

    void freeThePiercedFloor()
    {
        // The cleared component stays cleared for the first kick of the next step too, since that
        // uses the same accelerations.
        for (int atom = 0; m.wallMode >= 3 && atom < m.natoms(); ++atom)
            if (std::abs(m.xyz[atom].y) <= 0.1)
                m.dynamics.accelerations[atom].y = 0;
    }

    /// Kcal/mol.
    double energyOfBaths() const
    {
        const ExtendedSystem& s = run.extended;
        double sum = s.baroMass * square(s.baroVel) / 2;
        // The first link's position is weighted by all coupled freedoms, matching the target in
        // its force. Without that match the reported total would drift.
        for (int k = 0; baths.thermostat && k <= chainEnd; ++k)
            sum += (k == 0 ? baths.coupledFreedom() : 1) * s.nhcPos[k] * baths.kT +
                   s.nhcMass[k] * square(s.nhcVel[k]) / 2;
        return sum / mechanicalPerKcal;
    }

    void report(double wallPressure)
    {
        const double twiceKinetic = twiceKineticEnergy(m), virial = atomicVirial(m);
        const double now = pressureOfVirial(m, twiceKinetic + virial + run.shakeVirial);
        notePressure(m, {now, wallPressure});
        run.curTemp = temperatureOf(twiceKinetic, baths.freedom);
        if (m.printLevel >= 4)
            ZQ_printf("Pressure = %12.5f  %12.5f  %12.5f atm\n", run.shakeVirial, -virial, now);
        if (m.printLevel >= 5)
            ZQ_printf(" Box  %10.5f  %10.5f  %10.5f\n", m.boxEdges.x, m.boxEdges.y, m.boxEdges.z);

        const double potential = m.ff->eval.energy[EnergySlot::Total];
        const double enthalpy = potential + (baths.barostat ? pressureVolumeEnergy(m) : 0);
        // This sum is what the equations of motion conserve, so its drift measures the error of
        // the integration.
        const double conserved = enthalpy + kcalOf(twiceKinetic) + energyOfBaths();
        noteEnergiesPerMolecule(m, conserved, kcalOf(twiceKinetic), enthalpy);
        if (!printsStatistics(m))
            return;
        printStatistics(m, conserved, potential);
        ZQ_printf(" %10s %12s %12s\n", engineering(run.shakeVirial, 4).c_str(), engineering(now, 4).c_str(),
                  engineering(boxVolume(m), 4).c_str());
        for (int slot = 0; m.printLevel >= 5 && slot < std::ssize(m.ff->eval.energy); ++slot)
            ZQ_printf("%d %f\n", slot, m.ff->eval.energy[EnergySlot{slot}]);
    }

    MmMolecule& m;
    DynamicsRun& run;
    const Baths baths;
    const double dt;
    double forceVirial = 0;
};

} // namespace

Status respa(MmMolecule& m)
{
    // The object lasts for one step. Whatever must survive it, such as the chain and the
    // barostat's velocity, lives in the molecule's run.
    return ExtendedStep(m).take();
}

} // namespace zq
