/*
 * Runs one stage of a force-field calculation, from a stale or current record to an energy, a
 * geometry and a gradient. A stage first rebuilds or reuses the record, then renews what depends
 * on the geometry, minimizes, and where asked evaluates the plain force field at the end point.
 * Results are written through references as they arise, so a stage that fails midway may have
 * changed some of them. Calls from inside the program bind these to the molecule's own fields and
 * the host's entry point binds them to its arguments; both share the same path, which turns a
 * failed allocation into a status.
 */
#include "mechanics3/optimize/ff_setup.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/scratch_array.hpp"
#include "mechanics3/energy/energy_report.hpp"
#include "mechanics3/energy/evaluator.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/hessian/hessian_report.hpp"
#include "mechanics3/hessian/preconditioner_matrix.hpp"
#include "mechanics3/minimizer/convergence.hpp"
#include "mechanics3/minimizer/minimize.hpp"
#include "mechanics3/minimizer/minimizer_report.hpp"
#include "mechanics3/minimizer/newton_polish.hpp"
#include "mechanics3/molecule/publish.hpp"
#include "mechanics3/molecule/variable_map.hpp"
#include "mechanics3/optimize/charge_groups.hpp"
#include "mechanics3/optimize/ff_record.hpp"
#include "mechanics3/optimize/pair_sort.hpp"
#include "mechanics3/optimize/restraint_setup.hpp"
#include "mechanics3/optimize/run_report.hpp"
#include "mechanics3/optimize/setup_report.hpp"
#include "property/auxil/group_code.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

using namespace zq;

namespace zq {
namespace {

/// Where a stage finds its geometry and leaves its results.
struct StageVariables {
    // Holds the starting geometry on entry, and after minimize() the one reached.
    std::span<Vec3> xyz;
    // Runs on from stage to stage, and cycleLimit() compares it with the common limit.
    int& stepCount;
    double& energy;
    double* gradNorm; ///< may be null
    // Written when the record is rebuilt for a calculation; a reused record leaves the caller's
    // value alone.
    int& formalChargeSum;
    RunResult& runResult;
};

// Turns the minimizer's codes into those of a job. A code without a case passes through unchanged,
// and a requested stop counts as success.
Status jobStatusOf(Status minimizerStatus)
{
    switch (code(minimizerStatus)) {
    case code(cycleLimitReached):
    case code(lineSearchFailed):
        return Status::NotConverged;
    case -4: // the sparse solver's storage
    case -3:
        return Status::OutOfMemory;
    case code(terminationRequested):
        return Status::Ok;
    case 2: // no way downhill
    case 3:
        return minimizerStuck;
    default:
        return minimizerStatus;
    }
}

/// A run that stopped short of its minimum, or was stopped, still ends at a geometry whose energy is sound.
bool leftUsableGeometry(Status minimizerStatus)
{
    constexpr Status noWayDownhill{2}, noProgress{3};
    const Status usable[] = {Status::Ok,           cycleLimitReached, lineSearchFailed,
                             terminationRequested, noWayDownhill,     noProgress};
    return std::ranges::find(usable, minimizerStatus) != std::end(usable);
}

/// The length of the gradient over the number of variable atoms, with each orbit counted as one atom.
double gradientMeasure(const VariableMap& map, std::span<const Vec3> gradient)
{
    // A variable that stands for an orbit has its squared gradient divided by the square of the
    // orbit's size: length 8 with an orbit of 4 adds 64 / 16 = 4. The result is not an rms, as the
    // root is divided by the full count: two variables of lengths 3 and 4 give 5 / 2 = 2.5.
    double sum = 0;
    for (std::size_t k = 0; k < gradient.size(); ++k)
        sum += normSquared(gradient[k]) / (map.usesSymmetry() ? square(map.sites[k].orbitSize()) : 1.0);
    return gradient.empty() ? 0 : std::sqrt(sum) / static_cast<double>(gradient.size());
}

// One stage, made for a single call of run(). It keeps references to the molecule and the request,
// which must outlive it.
class Stage {
public:
    // The requested number of constraints is limited to those present: 5 of 3 takes 3, and a
    // negative number takes none.
    Stage(MmMolecule& molecule, const StageRequest& stageRequest, const StageVariables& variables)
        : m(molecule), request(stageRequest), out(variables),
          constraints(std::span(m.cons).first(std::clamp(request.consCount, 0, m.consCount()))),
          rebuilds(m.ffStale || !m.ff)
    {
    }

    Status run()
    {
        if (const Status status = rebuilds ? rebuild() : reuse(); failed(status))
            return status;
        // Success with a stale record means that rebuildRecord() stopped after typing. The
        // topology pairs were not collected, so none of the steps below may run.
        if (m.ffStale) { // the atoms were only to be typed
            publishStep(m, m.xyz, {.step = 1});
            return Status::Ok;
        }
        if (const Status status = prepare(); failed(status))
            return status;
        if (!knowsPcgMethod()) {
            ZQ_printf("New PCG alogrithms not yet implemented\n");
            return Status::NotConverged;
        }

        const Status status = minimize();
        reportWork();
        // These two end the stage at once. After other failures the energy and gradient at the
        // point reached are still delivered, and the status is returned at the end.
        if (status == Status::OutOfMemory || status == Status::TypingFailed)
            return status;
        if (ff().runFlags.has(RunFlag::Frozen) && tracksFrozenEnergy() && m.printLevel >= 1)
            printFrozenInteraction(ff());
        // Either branch fills `request.gradient`: the final evaluation directly, or a sum over the
        // slices that the last evaluation left. The copy for the properties therefore has to come
        // after both.
        if (wantsFinalEnergy())
            takeFinalEnergy(status);
        else
            totalGradient(ff().eval, request.gradient);
        if (m.runFlags.has(RunFlag::Properties) && !request.gradient.empty())
            ff().outcome.finalGrad.assign(request.gradient.begin(), request.gradient.end());
        if (failed(status))
            checkGradientSymmetry();
        // An evaluation may have failed although the minimizer reports success. renewSettings()
        // resets that failure at the start, so it belongs to this stage.
        return failed(status) ? status : ff().eval.failure;
    }

private:
    // Looked up at each use, because rebuild() replaces the object behind `m.ff`.
    _MMFFprops& ff() const { return *m.ff; }
    bool tracksFrozenEnergy() const { return m.runFlags.has(RunFlag::TrackFrozenEnergy); }

    Status rebuild()
    {
        const Status status = rebuildRecord(m, out.xyz, request.consCount, out.runResult);
        if (!m.ffStale) {
            const std::vector<double>& charges = ff().formalCharges;
            // Rounds to the nearest integer, for negative sums too: -0.9999 becomes floor(-0.4999)
            // = -1, where a cast alone would give 0.
            out.formalChargeSum =
                static_cast<int>(std::floor(std::accumulate(charges.begin(), charges.end(), 0.0) + 0.5));
        }
        return status;
    }

    Status reuse()
    {
        restorePlainTerms(ff());
        // Also clears the energies, the gradient slices and the failure of the last evaluation, so
        // that none of them passes for a result of this stage.
        renewSettings(ff());
        ff().pairs.nbSorted = false;
        return Status::Ok;
    }

    // A single point of any other variant skips fixCons() in prepare().
    bool appliesConstraints() const
    {
        using enum OptimizerVariant;
        const OptimizerVariant variant = m.runFlags.variant();
        return m.runFlags.has(RunFlag::Optimize) || variant == TransitionState ||
               variant == TransitionStateThaw || variant == NoHugeHessian || variant == Simple;
    }

    /// Renews all that depends on the geometry.
    Status prepare()
    {
        if (m.jobOpts.ffCode == ForceField::Mm4External || m.jobOpts.ffCode == ForceField::Mm4Internal1) {
            ZQ_printf("ERROR: MM4 not implmented\n");
            return Status::MissingParameters;
        }
        if (const Status status = reset_nb_ranges(out.xyz, m, ff()); failed(status))
            return status;
        if (const Status status = appliesConstraints() ? fixCons(ff(), constraints) : Status::Ok;
            failed(status)) {
            ZQ_printf("Error setting constraints\n");
            return status;
        }
        // From print level 2 on, the Charges topic is ignored: level 2 gives 1 and prints no
        // table, level 3 gives 2 and prints it. Below that the topic's own level has to reach 2.
        if ((m.printLevel >= 2 ? m.printLevel - 1 : m.printSlots.level(PrintTopic::Charges)) >= 2)
            p_geomG(ff(), out.xyz);
        if (request.stage == 0)
            print_numOterms(ff());

        // A single point seldom needs the Hessian, whose layout is then left to its first use.
        ff().hessian.mapIsStale = true;
        if (const Status status = request.maxCycles != 0 ? getMatoms(ff()) : Status::Ok; failed(status))
            return status;
        const int degreesOfFreedom = calcCoord(ff(), out.xyz);
        if (m.messageLevel() > 0) {
            if (rebuilds)
                printPointGroup(m, degreesOfFreedom);
            ZQ_printf("\n");
        }
        return Status::Ok;
    }

    bool knowsPcgMethod() const
    {
        const int method = m.jobOpts.pcgMethod;
        return method == 0 || (method >= 100 && method <= 199);
    }

    /// The steps of all stages count against one limit, so a late stage is granted some of its own.
    int cycleLimit() const
    {
        // With a limit of 100, 100 steps used and 20 extra cycles, the new limit is 130, which
        // leaves 30 steps. Limits of 0 and 1 are returned as they are, so that a single point
        // never turns into a minimization.
        constexpr int graceCycles = 10;
        const bool usedUp = request.maxCycles >= 2 && out.stepCount >= request.maxCycles;
        return usedUp ? out.stepCount + request.extraCycles + graceCycles : request.maxCycles;
    }

    Status minimize()
    {
        const std::size_t count = ff().variables.variableCount;
        // The variables and their gradient, all zero at first: on the stack for a molecule of the usual size.
        ScratchArray<Vec3, 256> storage(2 * count);
        // One block serves both halves, so up to 128 variables fit into its 256 places.
        const std::span<Vec3> variables = storage.all().first(count), gradient = storage.all().subspan(count);
        catm2intcrd(ff(), out.xyz, variables);

        const NewtonSettings settings{.tolerances = {m.jobOpts.tolE, m.jobOpts.tolG, m.jobOpts.tolB},
                                      .maxCycles = cycleLimit()};
        const NewtonResult result = minimizeMolecule(ff(), variables, gradient, settings, out.stepCount);
        // When memory ran out, the caller's energy stays as it was.
        if (result.status != Status::OutOfMemory)
            out.energy = result.energy;
        bool unconverged = result.gradientUnconverged;
        // polish() moves the variables, so it stands last in the condition and runs after a
        // converged minimization alone. It also changes the gradient, which makes the minimizer's
        // own verdict out of date.
        if (result.status == Status::Ok && settings.maxCycles != 0 && m.jobOpts.polishMinimum &&
            polish(variables, gradient))
            unconverged = !passesGradientTests(settings.tolerances, gradient);
        // A single point tested no convergence and leaves the flag alone.
        if (settings.maxCycles != 0)
            out.runResult.set(ResultFlag::GradientUnconverged, unconverged);
        if (out.gradNorm)
            *out.gradNorm = request.gradient.empty() ? 0 : gradientMeasure(ff().variables, gradient);
        // Done whatever the status, so that the caller gets the point where the minimizer stopped.
        intcrd2catm(variables, out.xyz, ff());
        return jobStatusOf(result.status);
    }

    /// Answers whether the polish ran; `gradient` then holds the gradient of the end it leaves.
    bool polish(std::span<Vec3> variables, std::span<Vec3> gradient)
    {
        const std::optional<PolishResult> polished = polishMinimum(ff(), variables, gradient);
        if (polished)
            out.energy = polished->energy;
        return polished.has_value();
    }

    /// The minimizer's gradient tests, at the point that the run ends at.
    bool passesGradientTests(Tolerances tolerances, std::span<const Vec3> gradient) const
    {
        const Thresholds limit = thresholdsFor(tolerances, isMm4(m.jobOpts.ffCode));
        const VectorSize size = sizeOf(constFlat(gradient));
        return size.largest < limit.largestGradient && size.rms < limit.rmsGradient;
    }

    void reportWork() const
    {
        if (m.printLevel >= 6 && !m.runFlags.has(RunFlag::Second)) {
            ZQ_printf("\n Sparse Hessian:\n");
            const ScalarMatrix matrix = scalarPreconditioner(ff());
            printSparseHessian(matrix.IA.empty() ? nullptr : matrix.IA.data(), matrix.JA.data(),
                               matrix.A.data(), ff());
        }
        if (m.messageLevel() > 0 && m.printLevel >= 3) {
            ff().outcome.pcgSize = ff().nAtoms + preconditionerBlockCount(ff().hessian);
            printCalculationSummary(ff());
        }
    }

    bool wantsFinalEnergy() const
    {
        // Interactive runs do without the extra evaluation, unless they thaw. A plain single point
        // needs none either, as minimize() has already delivered its energy.
        if (m.runFlags.has(RunFlag::Interactive) && m.runFlags.variant() != OptimizerVariant::Thaw)
            return false;
        return (m.runFlags.has(RunFlag::Optimize) || tracksFrozenEnergy()) &&
               !m.runFlags2.has(RunFlag2::Dynamics);
    }

    bool isRestricted() const
    {
        // The Constrain flag alone does not restrict a run: there must also be a constraint or a
        // pin.
        return m.runFlags.has(RunFlag::Frozen) ||
               (m.runFlags.has(RunFlag::Constrain) && !(constraints.empty() && m.pins.empty()));
    }

    /// The energy of the plain force field at the geometry reached.
    void takeFinalEnergy(Status minimizerStatus)
    {
        if (isRestricted()) {
            // Has to precede the evaluation, which would otherwise still include the constraints.
            if (failed(unsetCons(ff(), out.xyz)))
                ZQ_printf("Error clearing constraints\n");
            if (m.printLevel >= 1)
                ZQ_printf("Removing Energy Due To Constraints.\n");
        } else if (m.printLevel >= 2) {
            ZQ_printf("Final Energy Calculation\n");
        }

        clearEvaluation(ff());
        // Cleared on the record alone and for this evaluation alone; the molecule keeps its flag,
        // and the record's flags are copied back from it afterwards.
        if (tracksFrozenEnergy())
            ff().runFlags.clear(RunFlag::Frozen);
        out.energy = evaluateCartesian(ff(), out.xyz, Derivatives::Gradient, request.gradient).energy;
        ff().runFlags = m.runFlags;

        if (m.printLevel >= 2)
            merckpre_(ff());
        else if (m.printLevel == 1 && isRestricted())
            printUnrestrainedStep();
        if (m.printLevel >= 1 && (!std::isfinite(out.energy) || !leftUsableGeometry(minimizerStatus)))
            ZQ_printf("Error in final energy calculation\n");
    }

    void printUnrestrainedStep() const
    {
        // One entry for each atom, where the minimizer works with one for each variable.
        std::vector<Vec3> gradient(ff().nAtoms);
        totalGradient(ff().eval, gradient);
        const VectorSize size = sizeOf(flat(gradient));
        // The line is numbered one past the last step without advancing the count. Its change is
        // left empty, because the energy before it was that of the restricted run.
        printStepLine(StepLineKind::Cycle, m.printLevel,
                      {.cycle = out.stepCount + 1,
                       .energy = out.energy,
                       .largestGradient = size.largest,
                       .rmsGradient = size.rms,
                       .change = {}},
                      m.runFlags2.energyUnit());
    }

    /// Constraints need not share the molecule's symmetry, and then no symmetric geometry meets them.
    void checkGradientSymmetry() const
    {
        constexpr double largeGradient = 0.1;
        const PointGroup group = m.symmetry.pointGroup;
        // `out.gradNorm` may be null and is tested before it is read. A remaining gradient of 0.1
        // or less is not put down to the symmetry.
        if (!ff().variables.usesSymmetry() || group.order <= 1 || !m.runFlags.has(RunFlag::Constrain) ||
            !out.gradNorm || *out.gradNorm <= largeGradient)
            return;
        // Set at every print level, since the host reads the flag and not the message.
        out.runResult.set(ResultFlag::SymmetryBroken);
        if (m.printLevel >= 1)
            ZQ_printf("\n Warning: Molecule has %s symmetry, but the gradient does not.\n",
                      storedForm(group.code).c_str());
    }

    // The order of these members matters: `constraints` is initialized from `m` and `request`, and
    // members are initialized as declared.
    MmMolecule& m;
    const StageRequest& request;
    const StageVariables out;
    const std::span<const MmConstraint> constraints;
    // Fixed before the record is touched, because a rebuild clears the stale mark that prepare()
    // would otherwise have to ask for.
    const bool rebuilds;
};

Status runStage(MmMolecule& m, const StageRequest& request, const StageVariables& variables)
{
    try {
        return Stage(m, request, variables).run();
    } catch (const std::bad_alloc&) {
        ZQ_printf("Unable to allocate memory in Merck ForceField Calc. (1)\n");
        // The allocation may have failed while the record was half built, so the next stage has to
        // rebuild it.
        m.ffStale = true;
        return Status::OutOfMemory;
    }
}

} // namespace

Status runForceField(MmMolecule& m, const StageRequest& request)
{
    // Without a gradient the pointer is null, and `m.finalGradient` keeps its last value instead
    // of being set to 0.
    double* const gradNorm = request.gradient.empty() ? nullptr : &m.finalGradient;
    return runStage(m, request, {m.xyz, m.step, m.finalEnergy, gradNorm, m.formalChargeSum, m.runResult});
}

} // namespace zq

int doFF_(MmMolecule* mol, double* xyz, double* grad, const int* consCount, const int* maxCycles, const int*,
          const int*, const int* stageWord, const int*, const int* extraCycles, int* stepCount,
          double* energy, double* gradNorm, int* formalChargeSum, int* status, int* runResult)
{
    // `grad` and `gradNorm` are not in this list, as both are optional.
    if (!allGiven(xyz, consCount, maxCycles, stageWord, extraCycles, stepCount, energy, formalChargeSum,
                  status, runResult)) {
        if (status)
            *status = code(Status::Failed);
        return code(Status::Failed);
    }
    // The stage number is in the low four bits of the word: 0x23 means stage 3.
    constexpr int stageBits = 0xf;
    return *status = guarded(mol, [&] {
        // The molecule sets the number of points, so `xyz`, and `grad` if given, must hold three
        // doubles for each of its atoms.
        const std::size_t count = mol->xyz.size();
        const StageRequest request{*consCount, *maxCycles, *stageWord & stageBits, *extraCycles,
                                   asPoints(grad, grad ? count : 0)};
        // Starts empty and is merged into the host's word by OR, so flags from earlier stages
        // survive and a stage cannot clear them.
        RunResult added;
        const Status result = runStage(
            *mol, request, {asPoints(xyz, count), *stepCount, *energy, gradNorm, *formalChargeSum, added});
        *runResult |= static_cast<int>(added.word);
        return result;
    });
}

namespace zq {

} // namespace zq
