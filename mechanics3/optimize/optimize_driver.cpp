#include "mechanics3/optimize/optimize_driver.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/graph_queries.hpp"
#include "mechanics3/molecule/publish.hpp"
#include "mechanics3/molecule/soft_kill.hpp"
#include "mechanics3/optimize/alignment_checks.hpp"
#include "mechanics3/optimize/driver_report.hpp"
#include "mechanics3/optimize/ff_setup.hpp"
#include "mechanics3/optimize/frequency_hessian.hpp"
#include "mechanics3/optimize/hessian_repair.hpp"
#include "mechanics3/optimize/post_solvation.hpp"
#include "mechanics3/optimize/stage_symmetry.hpp"
#include "mechanics3/optimize/stages.hpp"

#include <zqmin/run.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zq {
namespace {

void forgetLastRun(MmMolecule& m)
{
    using enum ResultFlag;
    m.runResult.setStatus(Status::Ok);
    for (ResultFlag flag :
         {SoftKilled, Failed, Succeeded, Reserved, GradientUnconverged, SymmetryBroken, SymmetryFailed})
        m.runResult.clear(flag);
    m.symmetry = {};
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

/// The stages, and the Hessian of their result; all over again when that shows a saddle point.
Status minimizeAndCheck(MmMolecule& m)
{
    std::vector<Vec3> gradient(m.xyz.size());
    RunProgress progress{gradient, m.ff ? m.jobOpts.extraCycles : 3 * m.natoms() + 5};
    for (int checksMade = 0;; ++checksMade) {
        if (const Status status = runStages(m, progress); failed(status) || stopRequested(m))
            return status;
        reportFinalGeometry(m);
        const Status status = wantsFrequencies(m) ? makeFrequencyHessian(m, checksMade) : Status::Ok;
        if (status != pushedOffSaddle)
            return status;
    }
}

bool leavesGeometry(Status status)
{
    return status == Status::Ok || status == Status::NotConverged || status == energyTooHigh ||
           status == minimizerStuck;
}

Status optimize(MmMolecule& m)
{
    findNoeGroups(m);
    if (m.jobOpts.tolSym < 0)
        searchSymmetry(m);

    Status status = minimizeAndCheck(m);
    if (!failed(status) && isAligning(m) && !stopRequested(m))
        status = matchFinalGeometry(m);
    const Status solvated = leavesGeometry(status) ? singlePtCorrection(m) : Status::Ok;
    return failed(status) ? status : solvated;
}

void recordOutcome(MmMolecule& m, Status status)
{
    if (m.runResult.has(ResultFlag::SymmetryBroken) && m.messageLevel() > 0)
        ZQ_printf("\n Symmetry broken.  Use the NOSYMTRY or SECOND keyword\n");
    m.runResult.setStatus(status);
    m.runResult.set(failed(status) ? ResultFlag::Failed : ResultFlag::Succeeded);
    m.runResult.set(ResultFlag::SoftKilled, stopRequested(m));
    if (mm_do_soft_kill_())
        MM_set_soft_kill(0);
}

} // namespace

Status doMinimize(MmMolecule& m)
{
    forgetLastRun(m);
    publishQuietly(m, m.xyz, {.energy = 0.0, .value2 = 0.0, .step = 0});
    labelAtoms(m);

    const bool onlyAligns = isAligning(m) && m.jobOpts.alignMode > 0 && !m.runFlags.has(RunFlag::Optimize);
    const Status status = onlyAligns ? matchWithoutOptimizing(m) : optimize(m);

    recordOutcome(m, status);
    publishStep(m, m.xyz, {.energy = m.finalEnergy, .value2 = m.finalGradient, .step = m.step});
    return status;
}

} // namespace zq
