/*
 * Holds the steps shared by the kinds of conformer search: when to stop, when to report progress,
 * how a candidate reaches the list and how the best one is saved. submitConform() minimizes a
 * candidate and hands a sound one to processConform2(), which labels it and offers it to the list.
 * The Search object carries the stop latch, the clock and the history from one candidate to the
 * next.
 */
#include "mechanics3/conformer/search.hpp"

#include "ZQUtils/utils/text.hpp"
#include "mechanics3/conformer/conformer_state.hpp"
#include "mechanics3/conformer/mechanics_run.hpp"
#include "mechanics3/jobfiles/archive_file.hpp"
#include "mechanics3/jobfiles/job_scratch.hpp"
#include "mechanics3/molecule/soft_kill.hpp"

#include <zqmin/sub_jobs.h>

namespace zq {

bool Search::stopWanted()
{
    // Once latched, neither source is asked again.
    stopLatched = stopLatched || stopRequested(m) || m.runResult.has(ResultFlag::SoftKilled);
    return stopLatched;
}

bool Search::isOutOfTime() const
{
    const double limit = m.jobOpts.refreshTime;
    // A limit of 0 or less means none, and a limit of another kind is ignored here.
    return m.timeLimitKind == TimeLimit::Search && limit > 0 && elapsed() > limit;
}

void Search::showProgress(int candidate, bool now)
{
    constexpr double interval = 3; // seconds
    // The first call reports at once, since no time is stored. After a report at 10.0 seconds, a
    // call at 12.9 stays silent and one at 13.1 reports.
    if (now || !lastMonitorTime || elapsed() - *lastMonitorTime > interval) {
        showAnalysis(m, strprintf("Candidate %d of %d", candidate, m.search.maxExamined));
        lastMonitorTime = elapsed();
    }
}

Verdict processConform2(Search& search, XtraMolInfo& info)
{
    // The label has to be set before the offer, which takes `info` along. An empty table leaves it
    // as it was.
    if (!search.table.empty())
        info.torLabel = getBondDesc(search.m, search.table, search.m.xyz);
    return updateMolList(search.m, search.list, search.history, info);
}

Verdict submitConform(Search& search, const Candidate& candidate)
{
    XtraMolInfo info;
    const Verdict verdict = submitConform2(search.m, candidate, info);
    return verdict == Verdict::Sound ? processConform2(search, info) : verdict;
}

void archiveBestSoFar(const MmMolecule& m, const char* header, int candidate, std::string_view forceFieldName)
{
    if (!m.search.searchRequested || m.search.maxExamined <= 2)
        return;
    const std::string title = strprintf(" best at iter %d", candidate);
    // Must precede the write, which goes to the job's archive. Coordinates and energy are the
    // molecule's present ones, so the caller must have the best conformer loaded.
    keepEarlierArchive(m);
    const HostOrderedAtoms atoms(m, m.xyz);
    ignoreStatus(writeArchive(jobFileOf(m, "ARCHIVE"), {.atomicNumbers = atoms.atomicNumbers,
                                                        .xyz = atoms.xyz,
                                                        .runFlags = m.runFlags,
                                                        .energy = m.finalEnergy,
                                                        .header = header,
                                                        .title = title,
                                                        .pointGroup = "C1",
                                                        .forceFieldName = forceFieldName}),
                 "a checkpoint of the search; the search does not depend on it");
}

void flattenLayout(MmMolecule& m)
{
    // The count of operations is checked before symOps[1] is read.
    if (!m.runFlags3.has(RunFlag3::PlanarLayout) || m.jobOpts.ffCode != ForceField::Sketch ||
        m.symmetry.nSymOps() <= 1)
        return;
    constexpr double reversed = -0.999;
    const Mat3& mirror = m.symmetry.symOps[1].matrix;
    // Finds the axis that the operation reverses, with a little room for rounding. A matrix that
    // turns z into -z leaves x and y at 1, so z is chosen, as it is whenever neither x nor y is
    // reversed.
    double Vec3::*const across = (mirror * Vec3{1, 0, 0}).x < reversed   ? &Vec3::x
                                 : (mirror * Vec3{0, 1, 0}).y < reversed ? &Vec3::y
                                                                         : &Vec3::z;
    for (Vec3& position : m.xyz)
        position.*across = 0;
}

void stopEchoingKeywords(MmMolecule& m)
{
    if (m.runFlags.has(RunFlag::EchoKeywords))
        applyOwnKeywords(m, "STOPDUMPINGKEYWORDS");
}

} // namespace zq
