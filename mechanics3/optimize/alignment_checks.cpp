/*
 * Tests a molecule against its pharmacophore at set points of an alignment run and turns the
 * outcome into a Status. Each check takes its threshold from its own place in `pharmScaleSteps`.
 * The checks before and between thaw stages pass `store` as false, and those that yield a result
 * pass true.
 */
#include "mechanics3/optimize/alignment_checks.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/pharmacophore/pharmacophore_test.hpp"

#include <zqmin/conformers.h>

#include <algorithm>

namespace zq {
namespace {

// The places in `pharmScaleSteps`.
constexpr int atStart = 0, afterFirstStage = 1, afterLateStages = 4, atEnd = 5;

struct Match {
    int count = 0; ///< negative for an error
    double score = 0;
    double threshold = 0;

    Status status() const
    {
        // Cancellation has to be picked out first, or it would be shifted like the other errors: a
        // count of -5 becomes status 1005. A count of 0 is a plain miss, not an error.
        if (count == -code(Status::Cancelled))
            return Status::Cancelled;
        return count > 0 ? Status::Ok : count == 0 ? Status::NotConverged : Status{1000 - count};
    }
};

Match matchTemplate(MmMolecule& m, int step, bool store)
{
    Match match{.threshold = m.jobOpts.pharmScaleSteps[step]};
    match.count = testPharmacaphore(&m, &match.score, false, m.printLevel - 1, store, match.threshold);
    return match;
}

Status checkBonds(MmMolecule& m)
{
    constexpr int againstReference = 2;
    const int fault = checkGeom(&m, againstReference);
    if (fault == 0)
        return Status::Ok;
    if (m.printLevel != 0)
        ZQ_printf("  !!Bond breaking detected (%d)\n", fault);
    return Status::NotConverged;
}

} // namespace

Status matchWithoutOptimizing(MmMolecule& m)
{
    constexpr double noEnergy = 1e38;
    const Match match = matchTemplate(m, atStart, true); // the match is the result of this run
    if (match.count == 0 && m.printLevel != 0)
        ZQ_printf("  !!pharmacacaphore matching error [SP] %f\n", match.threshold);
    // No energy is computed on this path, so a huge number takes its place. It is set whether or
    // not the match succeeded.
    m.finalEnergy = noEnergy;
    m.secondResult = m.pharmScore = match.score;
    return match.status();
}

Status matchBeforeThaw(MmMolecule& m)
{
    const Match match = matchTemplate(m, atStart, false);
    if (match.count <= 0 && m.printLevel != 0)
        ZQ_printf("  !!pharmacacaphore matching error [step 0] (%f)\n", match.threshold);
    return match.status();
}

Status matchAfterThawStage(MmMolecule& m, int stage)
{
    // Stages 0, 1 and 2 use places 1, 2 and 3, and from stage 3 on they share place 4, which keeps
    // the index short of the final threshold.
    const Match match = matchTemplate(m, std::min(afterFirstStage + stage, afterLateStages), false);
    if (match.count < 0) {
        if (m.printLevel != 0)
            ZQ_printf("  !!pharmacacaphore matching error [step %d] %f (%d)\n", stage + 1, match.threshold,
                      match.count);
        return Status::Failed;
    }
    if (match.count == 0) {
        if (m.printLevel != 0)
            ZQ_printf("  !!no pharmacacaphore match exiting early [step %d] %f\n", stage + 1,
                      match.threshold);
        return Status::NotConverged;
    }
    constexpr int testBondsToo = 3, firstFreeStage = 2;
    // Bonds are checked after the match has passed, so a miss is reported before a broken bond.
    // Stages 0 and 1 skip the check.
    return m.jobOpts.alignTest == testBondsToo && stage >= firstFreeStage ? checkBonds(m) : Status::Ok;
}

Status matchFinalGeometry(MmMolecule& m)
{
    const Match match = matchTemplate(m, atEnd, true);
    if (match.count == 0 && m.printLevel != 0)
        ZQ_printf(" !!pharmacaphore matching error in final step\n");
    // A miss leaves a score of 0, whatever the test wrote. After an error the score is kept, and
    // the status tells the two apart.
    m.pharmScore = match.count == 0 ? 0 : match.score;
    return match.status();
}

} // namespace zq
