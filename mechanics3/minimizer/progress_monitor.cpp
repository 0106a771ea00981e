/*
 * Reports on a running minimization through printed lines, coordinates published to the host and a
 * checkpoint file. The caller hands in a cycle's record and its point; lineOf flattens the record
 * into the printer's form, and afterCycle then goes to either the refresh or the checkpoint. Both
 * of those share lastWallTime as the start of the current interval and return whether the time
 * limit has been hit. Coordinates for the checkpoint come through cartesianOf, so the point handed
 * in has to be the one just evaluated.
 */
#include "mechanics3/minimizer/progress_monitor.hpp"

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/energy/energy_report.hpp"
#include "mechanics3/minimizer/minimizer_report.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/publish.hpp"
#include "property/auxil/group_code.hpp"

#include <zqmin/archive.h>
#include <zqmin/records/molecule.hpp>
#include <zqmin/runtime/system.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace zq {
namespace {

// A negative inner count marks a cycle that built a new pattern: 7 iterations are shown as -7
// then, and as 7 otherwise.
StepLine lineOf(const CycleRecord& record)
{
    const auto& [inner, marks, progress] = std::tie(record.inner, record.marks, record.progress);
    return {.cycle = record.cycle,
            .energy = record.energy,
            .largestGradient = progress.gradient.largest,
            .rmsGradient = progress.gradient.rms,
            .innerIterations = record.newPattern ? -inner.iterations : inner.iterations,
            .nestedIterations = inner.nestedIterations,
            .innerCode = inner.code,
            .evaluations = record.line.evaluations,
            .largestMove = progress.largestMove,
            .change = progress.change,
            .relativeResidual = inner.relativeResidual,
            .step = record.line.step,
            .lineCode = record.line.code,
            .tests = {marks.energy, marks.largestGradient, marks.rmsGradient, marks.largestDistance,
                      marks.rmsDistance, false},
            .score = record.score,
            .letter = 1};
}

} // namespace

std::span<const Vec3> cartesianOf(const _MMFFprops& ff, ConstVector x)
{
    // With internal variables `x` holds no atom triples and is not read; the answer is whatever
    // cartWork holds at the moment, hence the need for a fresh evaluation.
    return ff.variables.exists() ? ff.variables.cartWork : triplesOf(x);
}

// A PRINT_PCG slot replaces the record's level instead of adding to it: slot level 2 gives 5,
// enough for the timing line in refreshBuilder. The first interval is counted from construction.
ProgressMonitor::ProgressMonitor(const _MMFFprops& record)
    : ff(record), m(*ff.mol),
      level(ff.printSlots.has(PrintTopic::Pcg) ? 3 + ff.printSlots.level(PrintTopic::Pcg) : ff.printLevel),
      lastWallTime(elaptime_())
{
}

void ProgressMonitor::printStart(const CycleRecord& start) const
{
    if (level >= 3) {
        ZQ_printf("\n  Initial Energy\n");
        merckpre_(ff);
    }
    printStepLine(StepLineKind::HeaderAndStart, level, lineOf(start), ff.runFlags2.energyUnit());
}

void ProgressMonitor::publish(ConstVector x, const CycleRecord& record) const
{
    update_shared_(triplesOf(x), &record.energy, &record.progress.gradient.largest, &record.cycle, &ff);
}

bool ProgressMonitor::afterCycle(ConstVector x, const CycleRecord& record)
{
    if (level != 0)
        printCycle(record);
    if (ff.runFlags.has(RunFlag::Interactive))
        return refreshBuilder(x, record);
    // With level 0 or no positive refresh time the checkpoint is not reached, and the answer is
    // false.
    return level != 0 && m.jobOpts.refreshTime > 0 && checkpoint(x, record);
}

void ProgressMonitor::printCycle(const CycleRecord& record) const
{
    const int interval = m.jobOpts.printEvery;
    // Zero switches the interval off and must be tested first, since it cannot be a divisor. An
    // interval of 10 picks cycles 0, 10, 20; level 2 and up prints the others too.
    const bool onInterval = interval != 0 && record.cycle % interval == 0;
    if (level >= 2 || onInterval)
        printStepLine(StepLineKind::Cycle, level, lineOf(record), ff.runFlags2.energyUnit());
    // Cycle 0 is left out because printStart gives the same report at these levels.
    if (level >= 3 && onInterval && record.cycle != 0)
        merckpre_(ff);
}

bool ProgressMonitor::refreshBuilder(ConstVector x, const CycleRecord& record)
{
    const double now = elaptime_(), elapsed = now - lastWallTime;
    // A negative elapsed time means the clock was set back; it counts as due, or refreshes could
    // stall until the clock caught up.
    const bool due = m.jobOpts.refreshTime <= 0 || elapsed > m.jobOpts.refreshTime || elapsed < 0;
    // Five cycles must pass as well, however long they take: after a refresh at cycle 5 the next
    // can come at 10.
    if (!due || record.cycle < lastCycle + 5)
        return false;

    const double cpuBefore = cputime_();
    publish(x, record);
    if (level >= 5) {
        const double cpuAfter = cputime_();
        ZQ_printf("refreshed builder @ %5d (%2d) wall: %5.3f  cpu: %5.3f %5.3f\n", record.cycle,
                  record.cycle - lastCycle, elapsed, cpuBefore - lastCpuTime, cpuAfter - cpuBefore);
        lastCpuTime = cpuAfter;
    }
    lastCycle = record.cycle;
    lastWallTime = now;

    // Looked at after publishing, so the host already has the latest coordinates when the caller
    // is told to stop.
    const bool outOfTime = m.timeLimitKind == TimeLimit::OutOfTime;
    if (outOfTime && level != 0)
        ZQ_printf("\n..Minimization time exceeded, (%.2f s) leaving early\n", elapsed);
    return outOfTime;
}

bool ProgressMonitor::checkpoint(ConstVector x, const CycleRecord& record)
{
    constexpr double shortestInterval = 15; // s
    constexpr int withoutPreciseGeometry = 2;
    // A refresh time of 5 s still waits 15 s, while one of 60 s waits 60 s.
    if (elaptime_() - lastWallTime <= std::max(shortestInterval, m.jobOpts.refreshTime))
        return false;

    // The checkpoint is the restart point, so its atoms stand in the host's order, as the input's do.
    const std::span<const Vec3> xyz = cartesianOf(ff, x);
    std::vector<int> elements;
    std::vector<Vec3> points;
    for (int atom : atomsInHostOrder(m)) {
        elements.push_back(m.atomicNumbers[atom]);
        points.push_back(xyz[atom]);
    }
    // A failed write is reported and the run goes on; the next attempt waits a full interval, as
    // the clock is reset either way.
    if (write_arc(pathOf("ARCHIVE", m.fileNameContext).c_str(), m.natoms(), elements.data(),
                  constFlat(points).data(), m.runFlags.word, 0, record.energy, nullptr,
                  strprintf("Temporary Checkpoint, step %d", record.cycle).c_str(), " .. ",
                  storedForm(m.symmetry.pointGroup.code).c_str(), m.ffDisplayName.c_str(),
                  withoutPreciseGeometry) != 0)
        ZQ_printf("Unable to write the checkpoint file\n");
    // Read anew after the write, so the time spent writing does not count towards the next
    // interval.
    lastWallTime = elaptime_();

    const bool outOfTime = m.timeLimitKind == TimeLimit::OutOfTime;
    if (outOfTime)
        ZQ_printf("\n..Minimization time exceeded, leaving early\n");
    return outOfTime;
}

void ProgressMonitor::printEnd(const TruncatedNewton& run, const CycleRecord& last, Status status,
                               const NewtonSettings& settings) const
{
    const EnergyUnit unit = ff.runFlags2.energyUnit();
    if (settings.printSummary) {
        // The summary reuses the last cycle's line, with the run's inner count and final status in
        // place of the cycle's own.
        StepLine line = lineOf(last);
        line.innerIterations = run.innerIterations();
        line.nestedIterations = 0;
        line.innerCode = code(status);
        printStepLine(StepLineKind::Summary, level, line, unit);
    }
    // A run with no cycles allowed has no convergence to report, so it ends with the summary.
    if (settings.maxCycles == 0)
        return;

    const Progress& progress = last.progress;
    const Thresholds& limit = run.thresholds();
    if (level != 0 && !last.marks.gradient() && status != Status::OutOfMemory)
        printGradientUnconverged(progress.gradient.largest, limit.largestGradient, unit);
    printTests(level,
               {{{progress.energyDrop, limit.energyDrop},
                 {progress.moveMeasure, limit.move},
                 {progress.gradient.rmsComponent, limit.gradientNorm},
                 {progress.gradient.largest, limit.largestGradient},
                 {progress.gradient.rms, limit.rmsGradient},
                 {progress.change.maxBond, limit.largestDistance},
                 {progress.change.rmsBond, limit.rmsDistance}}},
               unit);
}

} // namespace zq
