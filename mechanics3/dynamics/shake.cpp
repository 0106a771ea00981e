/*
 * Holds chosen interatomic distances by correcting one constraint after another, sweep upon sweep,
 * until a whole sweep finds nothing to correct. listConstraints must run first, with the inverse
 * masses already set, because the solvers work from the list it leaves in the run. Positions go
 * through PositionShake, velocities through solveVelocities; both loosen their tolerance in stages
 * when the sweeps run out, and record that in the run. Each solve also overwrites the run's
 * `shakeVirial`, even when it fails.
 */
#include "mechanics3/dynamics/shake.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "mechanics3/nonbonded/periodic_box.hpp"

#include <zqmin/runtime/output.h>

namespace zq {
namespace {

constexpr int patientSweeps = 151; ///< before the tolerance is loosened

/// The marks of the terms that SHAKE holds: a held bond's is minus its force constant.
constexpr double unheldMark = 10;
constexpr int heldAngleMark = -1;

PeriodicBox constraintBox(const MmMolecule& m)
{
    return m.minImage ? PeriodicBox::of(*m.ff) : PeriodicBox();
}

// Satisfied means that the sweep moved nothing. Corrected calls for another sweep, since moving an
// atom for one constraint disturbs the others that share it. Broken means a correction that was
// not finite.
enum class Sweep { Satisfied, Corrected, Broken, TurnedAway };

/// The constraints of this pass hold only to `reached`, looser than the setting. The first such pass of a run
/// says so; the run answers a failure at its end.
void noteLoosened(MmMolecule& m, const char* pass, int sweeps, double reached, bool velocities)
{
    LoosenedShake& loosened = m.dynamicsRun.get().loosenedShake;
    if (loosened.passes() == 0)
        ZQ_printf(
            "Too many iteration cycles (%d) for %s: the constraints hold only to %g (SHAKE_TOL=%g) at step "
            "%d\n",
            sweeps, pass, reached, m.jobOpts.shakeTol, m.step + 1);
    ++(velocities ? loosened.velocityPasses : loosened.positionPasses);
    loosened.loosest = std::max(loosened.loosest, reached);
}

/// Without velocities, a constraint that has turned too far from its reference is an error of its own.
class PositionShake {
public:
    // The tolerance is doubled because the sweeps compare squared lengths: a relative error e in
    // the length is about 2e in its square. Messages halve it again.
    PositionShake(MmMolecule& m, std::span<Vec3> positions, std::span<Vec3> speeds,
                  std::span<const Vec3> before, double step)
        : molecule(m), run(m.dynamicsRun.get()), box(constraintBox(m)), xyz(positions), velocities(speeds),
          reference(before), h(step), asked(2 * m.jobOpts.shakeTol), tolerance(asked)
    {
    }

    Status solve()
    {
        const Status status = iterate();
        // A push g * along within a time h corresponds to a force g * along / (h^2 / 2).
        // Multiplied by the constrained separation, that gives length^2 * g / (h^2 / 2), summed
        // here over all corrections.
        run.shakeVirial = correctionSum / (0.5 * h * h);
        return status;
    }

private:
    Status iterate()
    {
        for (int exhaustions = 0;;) {
            // Remembered before the sweep, as loosen() may raise the tolerance before the outcome
            // is looked at.
            const double used = tolerance;
            const Sweep outcome = box.repeats() ? sweep<true>() : sweep<false>();
            if (outcome == Sweep::Broken)
                return stepFailed;
            if (outcome == Sweep::TurnedAway)
                return shakeDeviationTooLarge;
            if (sweeps < patientSweeps)
                ++sweeps;
            else if (!loosen(exhaustions++))
                return stepFailed;
            if (outcome == Sweep::Satisfied) {
                if (used > asked)
                    noteLoosened(molecule, "SHAKE", patientSweeps, used / 2, false);
                return Status::Ok;
            }
        }
    }

    // Raises the tolerance a thousandfold, at most twice, and never beyond 0.01. A setting of 1e-9
    // starts at 2e-9 and goes to 2e-6 and 2e-3 before giving up; one of 1e-6 starts at 2e-6,
    // reaches 2e-3, and gives up when the next stage would be 2.
    bool loosen(int exhaustions)
    {
        if (exhaustions == 2) {
            ZQ_printf("Too many iteration cycles (%d) for SHAKE\n", sweeps);
            return false;
        }
        sweeps = 0;
        tolerance *= 1000;
        if (tolerance <= 0.01)
            return true;
        // The tolerance has just been raised, so dividing by 2000 undoes both that and the
        // doubling, and shows the last accuracy tried.
        ZQ_printf("Too many iteration cycles (%d) for SHAKE: the constraints do not hold even to %g\n",
                  patientSweeps, tolerance / 2000);
        return false;
    }

    /// The sweeps run many times in every step, so the image is taken only where there is a box.
    template <bool periodic>
    Vec3 imaged(Vec3 d) const
    {
        return periodic ? box.nearestImage(d) : d;
    }

    template <bool periodic>
    Sweep sweep()
    {
        Sweep outcome = Sweep::Satisfied;
        // Corrections take effect at once, so later constraints in the same sweep already see the
        // moved atoms.
        for (const auto& [i, j, length] : run.constraints) {
            const Vec3 r = imaged<periodic>(xyz[i] - xyz[j]);
            const double target = square(length), misfit = target - normSquared(r);
            if (std::abs(misfit) <= tolerance * target)
                continue;
            // The push follows the separation before the move, not the present one; this is the
            // direction in which the constraint force acts.
            const Vec3 along = imaged<periodic>(reference[i] - reference[j]);
            // Catches a separation that has become perpendicular to its reference or reversed,
            // where the divisor below nears zero or changes sign.
            if (velocities.empty() && dot(r, along) < 1e-6 * target) {
                ZQ_printf(" %d th iteration cycle of SHAKE\n", sweeps);
                ZQ_printf("SHAKing for molecule %d and %d not accomplished- deviation too large", i, j);
                return Sweep::TurnedAway;
            }
            // Solves for the length with the term in g^2 dropped, which is why sweeps must repeat.
            // With both inverse masses 1, a target of 1, a reference of length 1 and a parallel
            // separation of 1.1, g = -0.21 / 4.4 = -0.0477, and the separation becomes 1.0045.
            const double g = misfit / (2 * (run.invMasses[i] + run.invMasses[j]) * dot(r, along));
            if (!std::isfinite(g))
                return Sweep::Broken;
            move(i, g * along);
            move(j, -g * along);
            correctionSum += target * g;
            outcome = Sweep::Corrected;
        }
        return outcome;
    }

    // An atom with inverse mass zero stays put, and its partner takes the whole correction. The
    // velocity gains the shift divided by the step, so that it agrees with the corrected position.
    void move(int atom, Vec3 push)
    {
        const Vec3 shift = run.invMasses[atom] * push;
        xyz[atom] += shift;
        if (!velocities.empty())
            velocities[atom] += inverseStep * shift;
    }

    MmMolecule& molecule;
    DynamicsRun& run;
    const PeriodicBox box;
    const std::span<Vec3> xyz, velocities;
    const std::span<const Vec3> reference;
    // Members are initialised in the order declared: `h` must stand before `inverseStep`, and
    // `asked` before `tolerance`.
    const double h, inverseStep = 1 / h, asked;
    double tolerance;
    double correctionSum = 0; ///< of the squared length times the correction, over all corrections
    int sweeps = 0;
};

/// `correctionSum` gathers the squared lengths times the corrections.
template <bool periodic>
Sweep sweepVelocities(MmMolecule& m, const PeriodicBox& box, double tolerance, double& correctionSum)
{
    DynamicsRun& run = m.dynamicsRun.get();
    std::vector<Vec3>& v = m.dynamics.velocities;
    Sweep outcome = Sweep::Satisfied;
    for (const auto& [i, j, length] : run.constraints) {
        const Vec3 d = m.xyz[i] - m.xyz[j];
        const Vec3 r = periodic ? box.nearestImage(d) : d;
        // Cancels the relative velocity along the constraint. It divides by the nominal squared
        // length, so the positions must already satisfy the constraints.
        const double g = -dot(v[i] - v[j], r) / (square(length) * (run.invMasses[i] + run.invMasses[j]));
        if (!std::isfinite(g))
            return Sweep::Broken;
        // The tolerance applies to g itself, not to a relative error in length, so it is not
        // doubled here.
        if (std::abs(g) <= tolerance)
            continue;
        v[i] += run.invMasses[i] * g * r;
        v[j] -= run.invMasses[j] * g * r;
        correctionSum += square(length) * g;
        outcome = Sweep::Corrected;
    }
    return outcome;
}

Status solveVelocities(MmMolecule& m, double& correctionSum)
{
    const PeriodicBox box = constraintBox(m);
    double tolerance = m.jobOpts.shakeTol;
    for (int sweeps = 0;; ++sweeps) {
        const double used = tolerance;
        const Sweep outcome = box.repeats() ? sweepVelocities<true>(m, box, tolerance, correctionSum)
                                            : sweepVelocities<false>(m, box, tolerance, correctionSum);
        // The count is not reset, so from here on every further sweep loosens a hundredfold: 1e-6
        // becomes 1e-4, then 1e-2, and the next raise, to 1, gives up. A tolerance of zero cannot
        // be raised by multiplying and gives up at once.
        if (sweeps >= patientSweeps) {
            tolerance *= 100;
            if (tolerance > 0.1 || tolerance <= 0) {
                ZQ_printf(
                    "Too many iteration cycles (%d) for SHAKE2: the velocity constraints do not hold even "
                    "to %g\n",
                    sweeps, tolerance / 100);
                return velocityShakeFailed;
            }
        }
        if (outcome == Sweep::Satisfied && used > m.jobOpts.shakeTol)
            noteLoosened(m, "SHAKE2", patientSweeps, used, true);
        if (outcome != Sweep::Corrected)
            return outcome == Sweep::Satisfied ? Status::Ok : velocityShakeFailed;
    }
}

} // namespace

void listConstraints(MmMolecule& m, bool useCurrentLengths)
{
    using enum ShakeMode;
    DynamicsRun& run = m.dynamicsRun.get();
    const BondedTerms& terms = m.ff->terms;
    const ShakeMode mode = m.jobOpts.shakeMode;
    const bool all = mode == Bonds || mode == BondsAndAngles;
    const bool hydrogens = mode == HydrogenBonds || mode == HydrogenBondsAndAngles;
    const bool angles = mode == BondsAndAngles || mode == HydrogenBondsAndAngles;
    // Quartic bonds decide which lists apply: with them, only that many leading stretches and the
    // `bends` are considered; without them, all stretches and the `harmonicBends`.
    const bool mmffAngles = terms.nQuarticBonds > 0;
    const std::size_t bondCount = mmffAngles ? terms.nQuarticBonds : terms.stretches.size();
    const std::size_t angleCount = mmffAngles ? terms.bends.size() : terms.harmonicBends.size();

    // One spare mark past the last term of each list.
    const bool markedOnlyWhereHeld = mode == HydrogenBondsAndAngles;
    // Marks are per term, not per constraint: a held term between two frozen atoms is marked
    // although add() leaves it out of the list.
    run.bondShakeMarks.assign(bondCount + 1, markedOnlyWhereHeld ? 1.0 : unheldMark);
    run.angleShakeMarks.assign(angleCount + 1,
                               markedOnlyWhereHeld && mmffAngles ? 1 : static_cast<int>(unheldMark));
    run.constraints.clear();
    run.shakeTargets.clear();

    const auto wanted = [&](int i, int j) {
        return all || (hydrogens && (m.atomicNumbers[i] == 1 || m.atomicNumbers[j] == 1));
    };
    // Two frozen atoms keep their distance by themselves.
    const auto add = [&](int i, int j, double length) {
        if (run.invMasses[i] + run.invMasses[j] > 0) {
            run.constraints.push_back({i, j, length});
            run.shakeTargets.push_back(length);
        }
    };
    const auto addAngles = [&](const auto& bends) {
        for (std::size_t k = 0; k < bends.size(); ++k) {
            const auto& bend = bends[k];
            // An angle is held through the distance of its end atoms, which needs the lengths of
            // both its bonds. In the hydrogen modes one of the two ends must be a hydrogen; the
            // middle atom does not count.
            if (bend.stretches[0] == noStretch || bend.stretches[1] == noStretch ||
                !wanted(bend.atoms[0], bend.atoms[2]))
                continue;
            const double r1 = terms.stretches[bend.stretches[0]].r0,
                         r2 = terms.stretches[bend.stretches[1]].r0;
            run.angleShakeMarks[k] = heldAngleMark;
            // The law of cosines: two bonds of 1.0 at 109.47 degrees give 1.633.
            add(bend.atoms[0], bend.atoms[2],
                std::sqrt(r1 * r1 + r2 * r2 - 2 * r1 * r2 * std::cos(bend.theta0)));
        }
    };

    const std::span bonds = std::span(terms.stretches).first(bondCount);
    // The constraint list stays empty here, so the solvers finish on their first sweep. In the
    // other modes `shakeTargets` runs parallel to `constraints`.
    if (mode == None) { // nothing is held; the targets are the bonds' own lengths
        for (std::size_t k = 0; k < bonds.size(); ++k) {
            run.bondShakeMarks[k] = bonds[k].k;
            run.shakeTargets.push_back(bonds[k].r0);
        }
        return;
    }
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        const auto [i, j] = bonds[k].atoms;
        if (!wanted(i, j))
            continue;
        const bool current = useCurrentLengths && mode != BondsAndAngles;
        const PeriodicBox box = mode == Bonds ? constraintBox(m) : PeriodicBox();
        run.bondShakeMarks[k] = -bonds[k].k;
        add(i, j, current ? norm(box.nearestImage(m.xyz[i] - m.xyz[j])) : bonds[k].r0);
    }
    if (angles && mmffAngles)
        addAngles(terms.bends);
    else if (angles)
        addAngles(terms.harmonicBends);
}

Status shake1(MmMolecule& m, std::span<Vec3> xyz, std::span<Vec3> velocities, std::span<const Vec3> reference,
              double h)
{
    return PositionShake(m, xyz, velocities, reference, h).solve();
}

Status shake0(MmMolecule& m, std::span<Vec3> xyz, std::span<const Vec3> reference, double h)
{
    // Empty velocities switch on the check for constraints that have turned away.
    return PositionShake(m, xyz, {}, reference, h).solve();
}

Status shake2(MmMolecule& m, double h)
{
    double correctionSum = 0;
    const Status status = solveVelocities(m, correctionSum);
    // Here g changes a velocity, not a position, so the force over half a step is g divided by h /
    // 2, with one power of h.
    m.dynamicsRun.get().shakeVirial = correctionSum / (0.5 * h);
    return status;
}

void constrainVelocitiesByProbe(MmMolecule& m)
{
    constexpr double instant = 1e-7;
    std::vector<Vec3>& velocities = m.dynamics.velocities;
    std::vector<Vec3> probe = m.xyz;
    for (int atom = 0; atom < m.natoms(); ++atom)
        probe[atom] += instant * velocities[atom];
    // The work is done on a copy, and the velocities are then read back from the displacement it
    // really made. The call also replaces `shakeVirial`.
    if (failed(shake0(m, probe, m.xyz, instant)))
        return;
    for (int atom = 0; atom < m.natoms(); ++atom)
        velocities[atom] = (probe[atom] - m.xyz[atom]) / instant;
}

} // namespace zq
