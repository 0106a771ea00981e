/*
 * Builds the dense Cartesian second-derivative matrix of a molecule at its present geometry,
 * either from the analytic force-field terms or through calcNumHessian. takeHessian sizes and
 * zeroes m.hessian before either route runs, so atom pairs without an analytic block are already
 * zero. The numerical route may first renew the force field without symmetry or constraints. Under
 * NoNegativeHessian a copy goes through fixHessian, which can move the atoms; the matrix then
 * belongs to the old geometry and is dropped.
 */
#include "mechanics3/optimize/frequency_hessian.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/saved_value.hpp"
#include "mechanics3/energy/evaluator.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/hessian/preconditioner_matrix.hpp"
#include "mechanics3/optimize/dense_blocks.hpp"
#include "mechanics3/optimize/driver_report.hpp"
#include "mechanics3/optimize/ff_setup.hpp"
#include "mechanics3/optimize/hessian_repair.hpp"
#include "mechanics3/optimize/numerical_hessian.hpp"
#include "mechanics3/optimize/pair_sort.hpp"

#include <algorithm>
#include <new>
#include <vector>

namespace zq {
namespace {

/// Gives every pair of atoms a block of its own.
Status includeAllPairs(_MMFFprops& ff, std::span<const Vec3> xyz)
{
    // sortNonBonded gets its settings through the record, so the ranges and the cleared flag have
    // to be stored before the call; the pair level likewise precedes getMatoms.
    ff.ranges.near = 350;
    ff.ranges.far = 500;
    ff.pairs.nbSorted = false;
    if (const Status status = sortNonBonded(ff, xyz); failed(status))
        return status;
    ff.hessian.hessPairLevel = static_cast<int>(HessPairClass::Mid);
    if (ff.mol->printLevel >= 2)
        ZQ_printf("  Recalculating full hessian\n");
    return getMatoms(ff);
}

void reportFill(const _MMFFprops& ff)
{
    // Starting the product with 0.5 keeps it in floating point, where 60000 atoms would overflow
    // an int. Ten atoms make 45 pairs, so 9 blocks print as 20.000. A lone atom makes 0 pairs, and
    // since no block count is below 0 the division is not reached.
    const double pairCount = 0.5 * ff.nAtoms * (ff.nAtoms - 1.0);
    if (const int blocks = ff.hessian.map.hessBlockCount(); ff.mol->printLevel >= 2 && blocks < pairCount)
        ZQ_printf("   Using a Sparse Matrix Which Is %%%5.3f filled\n", 100 * blocks / pairCount);
}

void expandBlocks(const BlockHessian& blocks, int atomCount, DenseBlocks dense)
{
    const HessMap& map = blocks.map;
    for (int atom = 0; atom < atomCount; ++atom) {
        dense.setSymmetric(atom, atom, wholeDiagonalBlock(blocks, atom));
        // The blocks of a row lie between two successive row starts, so the table needs atomCount
        // + 1 entries.
        for (int block = map.hessRowStart[atom]; block < map.hessRowStart[atom + 1]; ++block)
            dense.setSymmetric(atom, map.hessNbrs[block], blocks.offDiagonal[block]);
    }
}

constexpr Status noAnalyticHessian{1};

Status takeAnalyticHessian(MmMolecule& m)
{
    _MMFFprops& ff = *m.ff;
    if (m.printLevel >= 2)
        ZQ_printf("\n  Calculating 2nd Derivatives Analytically\n");
    Status status = m.runFlags.frequencyMode() == FrequencyMode::FullAnalytic ? includeAllPairs(ff, m.xyz)
                                                                              : ensureHessianMap(ff);
    // The group neighbour lists give no second derivatives: blocks of zeros would pass for a Hessian.
    if (!failed(status) && !servesHessian(ff))
        status = noAnalyticHessian;
    if (!failed(status)) {
        using enum CalcFlag;
        evaluateCartesian(
            ff, m.xyz, {Derivatives::Hessian, {SaveNear, SaveMid, SaveFarClass}, CalcMode::allPairClasses});
        // The evaluation reports through the record, so its failure has to be fetched before the
        // blocks are expanded.
        status = ff.eval.failure;
    }
    if (failed(status)) {
        ZQ_printf(" Problem calculating total Analytical gradient\n");
        return status;
    }
    reportFill(ff);
    expandBlocks(ff.hessian, m.natoms(), {m.hessian, m.natoms()});
    return Status::Ok;
}

// Frozen atoms count whatever the other flags say, but constraints count only when checkHess is 0.
// A run that is merely constrained, with checkHess 2, goes to calcNumHessian without the renewal.
bool isRestricted(const MmMolecule& m)
{
    return (!m.runFlags.has(RunFlag::NoSymmetry) && !m.symmetry.isTrivial()) ||
           m.runFlags.has(RunFlag::Frozen) ||
           (m.runFlags.has(RunFlag::Constrain) && m.jobOpts.checkHess == 0);
}

/// Makes every atom a variable of the plain force field. The types and terms stay those of the minimization.
Status liftRestrictions(MmMolecule& m)
{
    if (m.printLevel > 0)
        ZQ_printf("\n  Turning off symmetry/constraints for frequency calculation\n");
    const SavedValue flags(m.runFlags);
    const SavedValue symmetry(m.symmetry, {});
    const SavedValue step(m.step, 0);
    m.runFlags.set(RunFlag::NoSymmetry);
    for (RunFlag flag : {RunFlag::Optimize, RunFlag::Constrain, RunFlag::Frozen})
        m.runFlags.clear(flag);
    // The default request has no constraints in force and zero cycles, which makes this a single
    // point: the record is renewed and the geometry is not minimized.
    return runForceField(m, {});
}

Status takeNumericalHessian(MmMolecule& m)
{
    if (const Status status = isRestricted(m) ? liftRestrictions(m) : Status::Ok; failed(status))
        return status;
    // The levels are cumulative: 0 sets none of the three flags, 1 sets gradient, 2 adds hessian
    // and 3 adds higher.
    const int level = m.jobOpts.checkHess;
    const Status status = calcNumHessian(
        m, *m.ff, {.gradient = level >= 1, .hessian = level >= 2, .higher = level >= 3}, m.hessian);
    if (failed(status))
        ZQ_printf("ERROR: Problem detected in gradients\n");
    return status;
}

Status takeHessian(MmMolecule& m)
try {
    m.hessian.assign(9 * m.xyz.size() * m.xyz.size(), 0.0);
    return m.runFlags.frequencyMode() == FrequencyMode::Numerical ? takeNumericalHessian(m)
                                                                  : takeAnalyticHessian(m);
} catch (const std::bad_alloc&) {
    ZQ_printf("Unable to allocate memory for FREQ calculation.\n");
    m.hessian.clear();
    return Status::OutOfMemory;
}

Status checkHessian(MmMolecule& m, int checksMade)
{
    constexpr int mostChecks = 3;
    // Checks 0, 1 and 2 are carried out; from 3 on the Hessian is accepted as it is, which bounds
    // the cycle of leaving a saddle point and optimizing again.
    if (checksMade >= mostChecks) {
        ZQ_printf("DEBUG: too much symmetry .... continuing.\n");
        return Status::Ok;
    }
    const bool optimizes = m.runFlags.has(RunFlag::Optimize);
    const bool mayBeSaddle = optimizes && m.runFlags.has(RunFlag::Second) && m.symmetry.nSymOps() >= 2;
    // An optimizing run at level 0 passes -2, which silences even the message that fixHessian
    // prints from -1 upward. Otherwise the repair is one level quieter than the run, so 3 becomes
    // 2.
    const int printLevel = m.printLevel == 0 && optimizes ? -2 : m.printLevel - 1;
    // The repaired copy only tells whether to leave a saddle point: frequencies, the archive and the host
    // get the true curvature.
    std::vector<double> repaired = m.hessian;
    const Status status = fixHessian(repaired, m.xyz, mayBeSaddle, printLevel);
    // The atoms in m.xyz have just been moved, so the matrix no longer describes them.
    if (status == pushedOffSaddle)
        m.hessian.clear();
    return status;
}

} // namespace

Status makeFrequencyHessian(MmMolecule& m, int checksMade)
{
    Status status = takeHessian(m);
    if (!failed(status) && m.runFlags2.has(RunFlag2::NoNegativeHessian))
        status = checkHessian(m, checksMade);
    if (!failed(status) && m.printLevel >= 4)
        reportHessian(m.hessian, 3 * m.natoms());
    return status;
}

} // namespace zq
