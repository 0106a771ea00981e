/*
 * Fixes the moves of a search and then its method and size. selectMoves() keeps an existing
 * selection or has the rules make one; planSearch() counts the combinations, picks a method if
 * none is set, and stores the number of candidates in maxExamined. Method comes before count,
 * because plannedCount() reads the job kind.
 */
#include "mechanics3/conformer/search_plan.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/conformer/move_lists.hpp"
#include "mechanics3/conformer/search.hpp"
#include "mechanics3/conformer/selection_rules.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq {
namespace {

constexpr int largestFullPlan = 100000;

bool selectByRules(MmMolecule& m)
{
    std::vector<int> bondCodes(m.bonds.size()), atomCodes(m.xyz.size());
    return molToBR(m, bondCodes, atomCodes) != missingStructure &&
           BRToMol(m, bondCodes, atomCodes) != missingStructure;
}

void chooseMethod(MmMolecule& m, double combinations)
{
    const int limit = m.search.maxExamined;
    // A negative limit is below any count of combinations, so it chooses Monte Carlo as well.
    m.jobKind = limit != 0 && combinations > limit ? JobKind::MonteCarlo : getMethodBR(m);
}

/// A limit below the number of combinations makes the search a sparse one.
double planSystematic(MmMolecule& m, double combinations)
{
    const int limit = m.search.maxExamined;
    double& sparse = m.search.sparseCount;
    const bool isLimited = limit > 0 && combinations > limit;
    if (isLimited && sparse == 0) {
        // With 200 combinations, a limit of 50 is stored as the count 50 and gives a fraction of
        // 0.25 below; a limit of 1 is stored as 0.005. Either way the planned count stays 200.
        sparse = limit == 1 ? 1 / combinations : limit; // 1 would read as the fraction "all"
        m.runFlags3.set(RunFlag3::SparseByLimit);
    }
    if (sparse <= 0)
        return isLimited ? limit : combinations;
    m.search.sparseFraction = sparse <= 1 ? sparse : sparse < combinations ? sparse / combinations : 0;
    return combinations;
}

/// 0 if the keywords set no limit.
double plannedCount(MmMolecule& m, double combinations)
{
    const double limit = m.search.maxExamined;
    if (m.jobKind == JobKind::Systematic)
        return planSystematic(m, combinations);
    if (m.jobKind != JobKind::MonteCarlo)
        return std::abs(limit);
    if (combinations <= 1)
        return 1;
    // A limit of -500 means 500 whatever getCycles() says, while 500 is cut to that number if it
    // is lower. A limit of 0 gives 0, for which planSearch() puts in the combinations.
    return limit < 0 ? -limit : std::min(limit, getCycles(m, JobKind::MonteCarlo));
}

} // namespace

Status selectMoves(MmMolecule& m)
{
    MoveLists& moves = moveListsOf(m);
    RunFlags3& flags = m.runFlags3;
    // Emptying the lists and the flag makes the test below see no selection, so the rules choose
    // afresh.
    if (flags.has(RunFlag3::FoldsConverted) && flags.has(RunFlag3::IgnoreUserSelection)) {
        moves.rotatableBonds.clear();
        moves.ringFlips.clear();
        flags.clear(RunFlag3::FoldsConverted);
    }
    const bool hasSelection =
        !moves.rotatableBonds.empty() || !moves.ringFlips.empty() || flags.has(RunFlag3::FoldsConverted);
    if (!hasSelection && !selectByRules(m)) {
        ZQ_printf("Error in determining bonds to rotate\n");
        return Status::Failed;
    }
    // Applies to a kept selection too: a fold of 3 becomes 9.
    if (flags.has(RunFlag3::Thorough))
        for (int bond : moves.rotatableBonds)
            m.bonds[bond].fold = cappedCount(3.0 * m.bonds[bond].fold);
    return Status::Ok;
}

Status planSearch(MmMolecule& m)
{
    const double combinations = getCycles(m, JobKind::Systematic);
    if (m.jobKind == JobKind::ConformerAnalysis)
        chooseMethod(m, combinations);
    const int planned = cappedCount(plannedCount(m, combinations));
    const int count = m.search.maxExamined = planned != 0 ? planned : cappedCount(combinations);

    // These two kinds keep their job kind and are not held to the size limit below.
    if (m.jobKind == JobKind::EnergyProfile || m.jobKind == JobKind::ForceFieldFit)
        return Status::Ok;
    if (count <= 1) {
        m.search.maxExamined = 1;
        m.jobKind = JobKind::Systematic;
    }
    // A sparse search is let through, including one that planSystematic() made sparse because of a
    // limit.
    if (count > largestFullPlan && !m.runFlags3.has(RunFlag3::DryRun) && m.search.sparseCount == 0 &&
        m.jobKind != JobKind::MonteCarlo) {
        ZQ_printf("Number of expected conformers (%d) exceeds maximum allowed files (%d).\n.Unable to run "
                  "conformational search \n  Perhaps use the SPARSE keyword.",
                  count, largestFullPlan);
        return Status::Failed;
    }
    return Status::Ok;
}

} // namespace zq
