/*
 * Takes a molecule through the minimizations of one pass, under tolerances and pair levels that
 * depend on the variant. `runStages` builds a `Pass`, which keeps the run's own options and
 * restores them when it is destroyed. Each stage is set up, minimized and then judged; minimizing
 * may repeat for the symmetry, and judging may add a stage to the loop that is still running. The
 * counts in `RunProgress` outlive the pass, so stages added for the constraints are limited over
 * the passes that share it.
 */
#include "mechanics3/optimize/stages.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/molecule/soft_kill.hpp"
#include "mechanics3/optimize/alignment_checks.hpp"
#include "mechanics3/optimize/constraint_report.hpp"
#include "mechanics3/optimize/driver_report.hpp"
#include "mechanics3/optimize/ff_setup.hpp"
#include "mechanics3/optimize/post_solvation.hpp"
#include "mechanics3/optimize/restraint_setup.hpp"
#include "mechanics3/optimize/stage_symmetry.hpp"

#include <zqmin/records/force_field.hpp>

#include <algorithm>
#include <array>
#include <vector>

namespace zq {
namespace {

// One row per stage. The factors multiply the tolerances saved at the start, not those of the
// stage before, so they don't build up. `hessianLevel` ends up in `precondKind` and
// `preconditionerLevel` in `precondLevel`.
struct StageSettings {
    double tolBFactor, tolFactor; ///< of the run's own TOLB, and of its TOLE and TOLG
    int hessianLevel, preconditionerLevel;
    const char* letters;
};

using Schedule = std::array<StageSettings, 4>;

// With these factors the first stage runs at 500 times the run's TOLB and 10000 times its TOLE and
// TOLG.
constexpr StageSettings roughest{500, 10000, 6, 3, "ac"};
constexpr Schedule stepped{{roughest, {8, 500, 7, 3, "ac"}, {3, 20, 6, 6, "bd"}, {1, 1, 6, 6, "cd"}}};
constexpr Schedule smallHessian{{roughest, {8, 500, 7, 3, "ac"}, {3, 20, 7, 3, "bd"}, {1, 1, 7, 3, "cd"}}};
constexpr Schedule thawing{{roughest, {50, 1000, 7, 3, "ac"}, {3, 20, 7, 6, "bd"}, {1, 1, 7, 6, "cd"}}};
// The factors stay at 500 and 10000 to the end, unlike the other schedules, whose last row brings
// back the run's own tolerances with a factor of 1.
constexpr Schedule staysRough{roughest, roughest, roughest, roughest};

constexpr const Schedule& scheduleOf(OptimizerVariant variant)
{
    switch (variant) {
    case OptimizerVariant::Thaw:
        return thawing;
    case OptimizerVariant::NoHugeHessian:
        return smallHessian;
    case OptimizerVariant::HydrogensOnly:
        return staysRough;
    default:
        return stepped;
    }
}

// The stages of a thaw after the first.
constexpr int relaxingStage = 1, releasingStage = 2, finishingStage = 3;

bool onlyTypes(const MmMolecule& m)
{
    return m.runFlags2.has(RunFlag2::TypingOnly);
}

// Without cycles, with MM4 or when only typing, the variant asked for is dropped for Plain. That
// leaves one stage, the options as they are and none of the thaw steps.
OptimizerVariant variantOf(const MmMolecule& m)
{
    const bool minimizes = m.maxCycles > 0 && !isMm4(m.jobOpts.ffCode) && !onlyTypes(m);
    return minimizes ? m.runFlags.variant() : OptimizerVariant::Plain;
}

/// The minimizer stopped short, but left a geometry to go on from.
bool stoppedShort(Status status)
{
    return status == Status::NotConverged || status == minimizerStuck;
}

class Pass {
public:
    Pass(MmMolecule& molecule, RunProgress& run) : m(molecule), progress(run), symmetry(molecule) {}

    // Runs on each way out of `run`, early returns included, so a failed stage doesn't leave its
    // loosened tolerances in the molecule.
    ~Pass()
    {
        MmJobOpts& opts = m.jobOpts;
        opts.tolB = start.tolB;
        opts.tolE = start.tolE;
        opts.tolG = start.tolG;
        opts.precondKind = start.precondKind;
        opts.precondLevel = start.precondLevel;
    }

    Status run()
    {
        // `stageCount` is read anew each time round because `judgeStage` may raise it. A stop
        // request ends the pass after any phase, with that phase's status, which may be Ok.
        for (; stage < stageCount; ++stage) {
            for (auto phase : {&Pass::beginStage, &Pass::minimizeStage, &Pass::judgeStage})
                if (const Status status = (this->*phase)(); failed(status) || stopRequested(m))
                    return status;
        }
        // Still set only if the latest minimization ran out of cycles, was excused on account of
        // the symmetry, and no other minimization followed to clear it.
        return blamedOnSymmetry ? Status::NotConverged : Status::Ok;
    }

private:
    bool isThaw() const { return variant == OptimizerVariant::Thaw; }
    bool isLastStage() const { return stage + 1 == stageCount; }

    Status beginStage()
    {
        // The first stage is always fresh. With SECOND and symmetry in use, so are the finishing
        // stage of a thaw and those added after it, as the constraints released by then may have
        // hidden a higher group.
        const bool afresh = stage == 0 || (isThaw() && stage >= finishingStage &&
                                           m.runFlags.has(RunFlag::Second) && usesSymmetry(m));
        // Goes before the settings, since it may end the pass on the energy ceiling, and the
        // minimization ahead must see the constraints already released.
        if (const Status status = isThaw() ? advanceThaw() : Status::Ok; failed(status))
            return status;
        if (afresh && stage > 0 && m.printLevel > 0)
            ZQ_printf("  Reset minimization searching for symmetry\n");
        if (variant == OptimizerVariant::HydrogensOnly && stage >= releasingStage)
            releaseFrozenAtoms();
        symmetry.beginStage(afresh);
        return applySettings();
    }

    Status applySettings()
    {
        MmJobOpts& opts = m.jobOpts;
        if (variant != OptimizerVariant::Plain) {
            // Stages added for the constraints have no row of their own and reuse the last one:
            // stage 5 reads row 3.
            const StageSettings& settings = scheduleOf(variant)[std::min(stage, finishingStage)];
            opts.tolB = start.tolB * settings.tolBFactor;
            opts.tolE = start.tolE * settings.tolFactor;
            opts.tolG = start.tolG * settings.tolFactor;
            opts.precondKind = settings.hessianLevel;
            opts.precondLevel = settings.preconditionerLevel;
            // Large molecules get one level less in this stage, 5 in place of 6. The level was
            // assigned just above, so the decrement doesn't add up over stages.
            if (isThaw() && stage == releasingStage && m.natoms() > 2 * opts.maxSymAtoms)
                --opts.precondLevel;
            letters = settings.letters;
        }
        // PCGMETHOD takes effect only from 100 to 199, and then overrules the schedule. Its tens
        // give the kind and its units the level: 163 means 6 and 3, while 136 means 3 and 6 and is
        // refused, as the kind may not be below the level.
        if (opts.pcgMethod / 100 != 1)
            return Status::Ok;
        opts.precondKind = opts.pcgMethod / 10 % 10;
        opts.precondLevel = opts.pcgMethod % 10;
        if (opts.precondKind >= opts.precondLevel)
            return Status::Ok;
        ZQ_printf(" Bad value for PCGMETHOD: %d < %d\n", opts.precondKind, opts.precondLevel);
        return Status::Failed;
    }

    Status advanceThaw()
    {
        switch (stage) {
        case 0:
            if (!m.cons.empty())
                m.runFlags.set(RunFlag::Constrain);
            return isAligning(m) && m.runFlags.has(RunFlag::Constrain) ? matchBeforeThaw(m) : Status::Ok;
        case relaxingStage:
            if (m.messageLevel() > 0)
                ZQ_printf("\n\n  Relaxing (thawing) temporary constraints.\n");
            return Status::Ok;
        case releasingStage:
            if (m.messageLevel() > 0)
                ZQ_printf("\n\n  Removing (thawing) temporary constraints.\n");
            releaseTemporaryConstraints();
            // The step count starts over, so `extraCycles` doesn't find the cycles already used up
            // by the stages under constraints.
            m.step = 1;
            return Status::Ok;
        case finishingStage:
            return checkEnergyCeiling();
        default:
            return Status::Ok;
        }
    }

    void releaseTemporaryConstraints()
    {
        // `runThawSteps` is the number of constraints to release, taken from the end of the list.
        // With 5 constraints and a value of 2, the first 3 stay and the last 2 go; with 0, or with
        // 5 or more, all go.
        const bool keepsSome = m.runThawSteps > 0 && m.runThawSteps < m.consCount();
        const int kept = keepsSome ? m.consCount() - m.runThawSteps : 0;
        ignoreStatus(unsetCons(*m.ff, m.xyz, keepsSome ? m.runThawSteps : 0),
                     "the next stage's set-up sorts the pairs again");
        // The released ones are copied before the list is cut, because `measureConstraints` goes
        // on judging them.
        thawed.assign(m.cons.begin() + kept, m.cons.end());
        m.cons.resize(kept);
        if (!keepsSome)
            m.runFlags.clear(RunFlag::Constrain);
    }

    void releaseFrozenAtoms()
    {
        if (m.runFlags.has(RunFlag::Frozen) && m.messageLevel() > 0)
            ZQ_printf("Turning off frozen centers\n");
        m.runFlags.clear(RunFlag::Frozen);
    }

    Status checkEnergyCeiling()
    {
        const Status status = singlePtCorrection(m);
        const double ceiling = m.jobOpts.thawEnergyCeiling;
        // The energy is compared only after the correction has succeeded. A ceiling of 0 means
        // there is none, but the correction is made all the same.
        if (failed(status) || ceiling == 0 || m.finalEnergy <= ceiling)
            return status;
        if (m.messageLevel() > 0)
            ZQ_printf("\n\n   Energy of partially minimized structure too high\n   Terminating early\n");
        return energyTooHigh;
    }

    Status minimizeStage()
    {
        do {
            // Once a stage has been added for the constraints, the run does without symmetry for
            // good, as `improvements` doesn't go down again.
            if (!usesSymmetry(m) || progress.improvements > 0)
                symmetry.prepareWithout();
            else if (const Status status = symmetry.prepare(); failed(status) || !symmetry.needed())
                return status;

            // An excused failure falls through to the matching and to `wantsRepeat`, just like a
            // success.
            const Status status = minimize();
            if (stopRequested(m) || (failed(status) && !isExcused(status)))
                return status;
            if (isThaw() && isAligning(m) && m.jobOpts.alignMode > 0)
                if (const Status matched = matchAfterThawStage(m, stage); failed(matched))
                    return matched;
        } while (!onlyTypes(m) && symmetry.wantsRepeat());
        return Status::Ok;
    }

    Status minimize()
    {
        if (stageCount > 1 || m.jobOpts.pcgMethod != 0)
            reportStage(m, stage, letters, start.tolE);
        const Status status = runForceField(m, {.consCount = m.consCount(),
                                                .maxCycles = m.maxCycles,
                                                .stage = stage,
                                                .extraCycles = extraCycles(),
                                                .gradient = progress.gradient});
        reportStageSolvation(m);
        if (!m.savedGradient.empty())
            m.savedGradient.assign(progress.gradient.begin(), progress.gradient.end());
        // Cleared after each minimization and before `isExcused` looks at the new status, so the
        // flag speaks of the latest one only.
        blamedOnSymmetry = false;
        return status;
    }

    int extraCycles() const
    {
        // A value set by the host wins. Otherwise extra cycles are given only when the steps have
        // reached the limit: at step 200 a thaw gets 105 and the other variants 210.
        if (progress.extraCycles != 0 || m.step < m.maxCycles)
            return progress.extraCycles;
        return isThaw() ? m.step / 2 + 5 : m.step + 10;
    }

    /// Whether the run goes on after a failed minimization, for a later one to make up for it.
    bool isExcused(Status status)
    {
        if (!stoppedShort(status))
            return false;
        // Constraints are asked first: while any are in force, a failure is neither blamed on the
        // symmetry nor noted as a retried thaw.
        if (!m.cons.empty())
            return constraintsExcuseFailure();
        if (!isThaw())
            return blamedOnSymmetry = status == Status::NotConverged && symmetry.excusesFailure();
        if (isLastStage())
            return false;
        if (m.messageLevel() > 0)
            ZQ_printf(" OUT of cycles in thaw step %d. Trying again.\n", stage + 1);
        return thawRetried = true;
    }

    bool constraintsExcuseFailure() const
    {
        // With the default limit of 7, a thaw from the finishing stage on is excused only with
        // more than 2 constraints and fewer than 5 added stages.
        if (isThaw())
            return stage < finishingStage || (m.consCount() > 2 && progress.improvements < maxConIter - 2);
        return variant == OptimizerVariant::Plain && progress.improvements <= maxConIter;
    }

    /// Adds a stage when constraints are off their goals.
    Status judgeStage()
    {
        const bool restrained = !m.cons.empty() || !thawed.empty() || !m.pins.empty();
        // A thaw is judged after every stage, the other variants only after the last, where an
        // added stage can follow directly.
        if (!restrained || !m.runFlags.has(RunFlag::Optimize) || onlyTypes(m) || !(isThaw() || isLastStage()))
            return Status::Ok;
        const ConstraintVerdict verdict = measureConstraints();
        // The first two stages of a thaw are measured for the report alone; the verdict has no
        // effect while the temporary constraints are still in force.
        if (isThaw() && stage < releasingStage)
            return Status::Ok;
        if (verdict.unmet > 0)
            return addImprovementStage(verdict.unmet);
        if (verdict.failedThaws == 0 || !thawRetried)
            return Status::Ok;
        if (m.messageLevel() > 0)
            ZQ_printf(" A thawed torsion has moved too much\n");
        return Status::NotConverged;
    }

    /// The report goes on to list the constraints that a thaw has released.
    ConstraintVerdict measureConstraints()
    {
        const int inForce = m.consCount();
        // The released constraints join the list just for the verdict. `consCount` therefore takes
        // the number from before, `startCount` the number with them, and the list is cut back at
        // once so that the next stage doesn't impose them again.
        m.cons.insert(m.cons.end(), thawed.begin(), thawed.end());
        const ConstraintVerdict verdict = judgeConstraints(m, m.cons,
                                                           {.variant = variant,
                                                            .maxConIter = maxConIter,
                                                            .stagesDone = stage + 1,
                                                            .improvements = progress.improvements,
                                                            .consCount = inForce,
                                                            .startCount = m.consCount()});
        m.cons.resize(inForce);
        return verdict;
    }

    Status addImprovementStage(int unmet)
    {
        if (progress.improvements >= maxConIter) {
            if (m.messageLevel() > 0)
                ZQ_printf(" Unable to improve constrains.\n  Running out of cycles\n");
            return Status::NotConverged;
        }
        ++progress.improvements;
        // Lengthens the loop in `run`. The message counts the original minimization as #1, so the
        // first added stage is announced as #2.
        ++stageCount;
        if (m.messageLevel() > 0)
            ZQ_printf("\n Minimization #%d to improve %d constraints.\n\n", progress.improvements + 1, unmet);
        return Status::Ok;
    }

    static constexpr int defaultMaxConIter = 7;

    MmMolecule& m;
    RunProgress& progress;
    StageSymmetry symmetry;
    // Members are initialized in the order of declaration: `m` has to precede these, and `variant`
    // has to precede `stageCount`, which is worked out from it.
    const MinimizerOptions start = m.jobOpts;
    const OptimizerVariant variant = variantOf(m);
    const int maxConIter = m.maxConIter > 0 ? m.maxConIter : defaultMaxConIter;

    int stage = 0;
    int stageCount = variant == OptimizerVariant::Plain ? 1 : static_cast<int>(Schedule{}.size());
    const char* letters = "ad";
    std::vector<MmConstraint> thawed;
    bool thawRetried = false;
    bool blamedOnSymmetry = false; ///< the latest minimization failed, and another was to follow
};

} // namespace

Status runStages(MmMolecule& m, RunProgress& progress)
{
    // Gives each atom an entry and clears what an earlier pass has left there.
    m.dynamics.atomEnergy.assign(m.xyz.size(), 0.0);
    return Pass(m, progress).run();
}

} // namespace zq
