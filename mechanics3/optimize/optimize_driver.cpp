#include "mechanics3/optimize/optimize_driver.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/mmff/mmff.hpp"
#include "mechanics3/minimizer/truncated_newton.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/graph_queries.hpp"
#include "mechanics3/molecule/plausibility.hpp"
#include "mechanics3/molecule/publish.hpp"
#include "mechanics3/molecule/soft_kill.hpp"
#include "mechanics3/optimize/alignment_checks.hpp"
#include "mechanics3/optimize/drawing_plane.hpp"
#include "mechanics3/optimize/driver_report.hpp"
#include "mechanics3/optimize/ff_setup.hpp"
#include "mechanics3/optimize/frequency_hessian.hpp"
#include "mechanics3/optimize/hessian_repair.hpp"
#include "mechanics3/optimize/post_solvation.hpp"
#include "mechanics3/optimize/stage_symmetry.hpp"
#include "mechanics3/optimize/stages.hpp"
#include "property/auxil/group_code.hpp"
#include "property/auxil/symmetry_operations.hpp"
#include "property/auxil/vibrations.hpp"

#include <zqmin/job_files.h>
#include <zqmin/run.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zq {
namespace {

void forgetLastRun(MmMolecule& m)
{
    using enum ResultFlag;
    m.runResult.setStatus(Status::Ok);
    for (ResultFlag flag : {SoftKilled, Failed, Succeeded, Reserved, GradientUnconverged, SaddlePoint,
                            RetypedAtEnd, SymmetryBroken, SymmetryFailed})
        m.runResult.clear(flag);
    m.symmetry = {};
    m.geometryGroup = {GroupCode::Unknown, 1};
    if (m.runFlags.has(RunFlag::Optimize) || m.hessian.size() != 9 * m.xyz.size() * m.xyz.size())
        m.hessian.clear();
}

void labelAtoms(MmMolecule& m)
{
    if (m.messageLevel() > 0 && std::ranges::all_of(m.labels, &std::string::empty))
        for (int atom = 0; atom < m.natoms(); ++atom)
            m.labels[atom] = defaultLabel(m.atomicNumbers[atom], atom);
}

void findNoeGroups(MmMolecule& m)
{
    for (MmConstraint& noe : m.noeList)
        for (int end : {0, 1})
            noe.noeGroups[end] = identicalAtoms(m, noe.atoms[end]);
}

bool wantsFrequencies(const MmMolecule& m)
{
    return m.runFlags.frequencyMode() != FrequencyMode::None && !isMm4(m.jobOpts.ffCode) &&
           !m.runFlags2.has(RunFlag2::TypingOnly);
}

/// The thermochemistry and the archive take the symmetry of the geometry that the run ended at, which may be
/// higher than what the run imposed, or imposed nothing.
void findGeometryGroup(MmMolecule& m)
{
    m.geometryGroup = groupOfGeometry(m.atomicNumbers, m.xyz, std::abs(m.jobOpts.tolSym));
    if (m.messageLevel() >= 2 && m.geometryGroup != m.symmetry.pointGroup)
        ZQ_printf("\n Symmetry of the final geometry is %s\n", displayForm(m.geometryGroup).c_str());
}

/// A minimization that ends on a saddle point says so, in the output and in its result flags. A geometry
/// that was not optimized need not be stationary, so its imaginary modes show only among the properties.
void noteImaginaryModes(MmMolecule& m)
{
    if (!m.runFlags.has(RunFlag::Optimize))
        return;
    std::vector<double> masses(m.xyz.size());
    if (getMasses(m.natoms(), m.atomicNumbers.data(), nullptr, masses.data()) != 0)
        return;
    const auto frequencies = vibrationalFrequencies({m.xyz, masses, m.hessian}, m.geometryGroup);
    const int count = frequencies ? imaginaryModeCount(*frequencies) : 0;
    if (count == 0)
        return;
    m.runResult.set(ResultFlag::SaddlePoint);
    if (m.messageLevel() > 0)
        ZQ_printf(
            "\n WARNING: The final geometry is a saddle point, with %d imaginary frequenc%s (lowest %.2fi "
            "cm-1)\n",
            count, count == 1 ? "y" : "ies", -frequencies->front());
}

/// The stages, and the Hessian of their result; all over again when that shows a saddle point.
Status minimizeAndCheck(MmMolecule& m)
{
    std::vector<Vec3> gradient(m.xyz.size());
    RunProgress progress{gradient, m.ff ? m.jobOpts.extraCycles : 3 * m.natoms() + 5};
    for (int checksMade = 0;; ++checksMade) {
        if (const Status status = runStages(m, progress); failed(status) || stopRequested(m))
            return status;
        reportFinalGeometry(m);
        if (!wantsFrequencies(m))
            return Status::Ok;
        const Status status = makeFrequencyHessian(m, checksMade);
        if (status == Status::Ok) {
            findGeometryGroup(m);
            noteImaginaryModes(m);
        }
        if (status != pushedOffSaddle)
            return status;
    }
}

bool leavesGeometry(Status status)
{
    return status == Status::Ok || status == Status::NotConverged || status == energyTooHigh ||
           status == minimizerStuck;
}

/// A drawing goes back where the host drew it, in its own plane, however its symmetry turned it meanwhile.
void returnToHostFrame(MmMolecule& m)
{
    if (m.hostTransform.rotation == Mat3::identity() && m.hostTransform.translation == Vec3{})
        return;
    for (Vec3& position : m.xyz)
        position = m.hostTransform(position);
    turnOperations(m.symmetry, m.hostTransform.rotation);
    m.hostTransform = {};
    m.hessian.clear();
}

Status optimize(MmMolecule& m)
{
    findNoeGroups(m);
    if (m.jobOpts.tolSym < 0)
        searchSymmetry(m);

    const bool tidiesDrawing = m.jobOpts.ffCode == ForceField::Sketch && m.runFlags.has(RunFlag::Optimize);
    const DrawingPlane drawn = tidiesDrawing ? drawingPlane(m.xyz, m.hostTransform) : DrawingPlane{};
    Status status = minimizeAndCheck(m);
    if (tidiesDrawing && !failed(status) && !stopRequested(m))
        if (const Status settled = settleIntoDrawingPlane(m, drawn); failed(settled))
            status = settled;
    if (!failed(status) && isAligning(m) && !stopRequested(m))
        status = matchFinalGeometry(m);
    const Status solvated = leavesGeometry(status) ? singlePtCorrection(m) : Status::Ok;
    if (m.jobOpts.ffCode == ForceField::Sketch)
        returnToHostFrame(m);
    return failed(status) ? status : solvated;
}

/// A run that a stop request cut short answers that it was stopped, unless it failed for a reason of its
/// own. The minimizer answers a request to stop at once as a failure.
Status stoppedOr(Status status, bool stopped)
{
    const bool cutShort =
        status == Status::Ok || status == Status::NotConverged || status == terminationRequested;
    return stopped && cutShort ? Status::Cancelled : status;
}

bool typesMayHaveChanged(const MmMolecule& m, Status status)
{
    return m.ff && isMmff(m.jobOpts.ffCode) && m.runFlags.has(RunFlag::Optimize) &&
           (status == Status::Ok || status == Status::NotConverged);
}

/// MMFF94 aromaticity reads the shape of a ring, so a minimization can end where its atoms type otherwise
/// than where it began: a start a little off the plane of a ring, or a strained ring that buckles. The
/// energy it ended with is then not that of its end geometry, so the run types afresh and minimizes again
/// from there, until the types hold. Types that still change after a few rounds leave no result.
Status optimizeWithSettledTypes(MmMolecule& m)
{
    constexpr int maxRetypings = 3;
    for (int retypings = 0;; ++retypings) {
        const Status status = optimize(m);
        if (!typesMayHaveChanged(m, status) || stopRequested(m))
            return status;
        const Retyping retyped = retypeAtPresentGeometry(m, *m.ff);
        if (retyped.changedAtoms == 0)
            return status;
        if (status == Status::Ok && retypings < maxRetypings) {
            reportRetyping(m, retyped, RetypingOutcome::MinimizedAgain);
            m.ffStale = true;
            m.runResult.clear(ResultFlag::SaddlePoint);
            continue;
        }
        m.runResult.set(ResultFlag::RetypedAtEnd);
        reportRetyping(m, retyped, RetypingOutcome::NoResult);
        return status == Status::Ok ? Status::Failed : status;
    }
}

Status recordOutcome(MmMolecule& m, Status status)
{
    const bool stopped = stopRequested(m);
    status = stoppedOr(status, stopped);
    if (m.runResult.has(ResultFlag::SymmetryBroken) && m.messageLevel() > 0)
        ZQ_printf("\n Symmetry broken.  Use the NOSYMTRY or SECOND keyword\n");
    m.runResult.setStatus(status);
    m.runResult.set(failed(status) ? ResultFlag::Failed : ResultFlag::Succeeded);
    m.runResult.set(ResultFlag::SoftKilled, stopped);
    if (mm_do_soft_kill_())
        MM_set_soft_kill(0);
    return status;
}

} // namespace

Status doMinimize(MmMolecule& m)
{
    forgetLastRun(m);
    publishQuietly(m, m.xyz, {.energy = 0.0, .value2 = 0.0, .step = 0});
    labelAtoms(m);

    const bool onlyAligns = isAligning(m) && m.jobOpts.alignMode > 0 && !m.runFlags.has(RunFlag::Optimize);
    const Status outcome = onlyAligns
                               ? matchWithoutOptimizing(m)
                               : refuseImplausibleResult(m, m.finalEnergy, optimizeWithSettledTypes(m));
    const Status status = recordOutcome(m, outcome);

    publishStep(m, m.xyz, {.energy = m.finalEnergy, .value2 = m.finalGradient, .step = m.step});
    return status;
}

} // namespace zq
