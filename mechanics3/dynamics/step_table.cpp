/*
 * Prints the progress of a dynamics run as rows of energies and temperatures, and stores the
 * energies per molecule. printCurDynStep and printStatistics each gather a fresh EnergySummary
 * from the molecule; the first then hands it to small helpers that print pieces of one line, so
 * their order fixes the columns. What must last between rows, the previous total and the processor
 * clock, belongs to the caller and is passed by pointer.
 */
#include "mechanics3/dynamics/step_table.hpp"

#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/dynamics/kinetic_energy.hpp"

#include <zqmin/runtime/output.h>
#include <zqmin/runtime/system.h>

#include <utility>

namespace zq {
namespace {

using enum Motion;

void printTableHeader(bool detailed)
{
    ZQ_printf(" ****: %4s %12.4s %-13s %-12s %-9s %-9s %-9s %-9s %-9s %-9s %-10s", "#", "Time    ", "  Etot",
              "  Epot", "   T", "T(trans)", " T(rot)", "T(g-tran)", "T(g-rot)", "T(vib)", " P(?)");
    if (detailed)
        ZQ_printf(" %-s7 %-s7 %s", "Tsys(Tr)", "Tsys(rot)", "Counters");
    ZQ_printf("\n");
}

void printTemperatureColumns(const ByMotion<double>& kelvin)
{
    // The order must match the titles in printTableHeader, from T to T(vib).
    for (Motion motion : {Total, Translation, Rotation, GroupTranslation, GroupRotation, Vibration})
        ZQ_printf(" %9s", engineering(kelvin[motion], 1).c_str());
    // The column under P(?) is filled with a plain zero.
    ZQ_printf(" %10s ", engineering(0, 4).c_str());
}

// Counters from level 1 up are run together without separators: 12, 0, 1, 3 with three levels
// prints as <  12:013>.
void printCounters(const MultiStepSchedule& schedule)
{
    ZQ_printf(" <%4d:", schedule.msCounters[0]);
    for (int level = 1; level <= schedule.msLevels; ++level)
        ZQ_printf("%d", schedule.msCounters[level]);
    ZQ_printf(">");
}

// The variances come by value, so taking roots in place leaves the caller's summary alone.
void printDeviations(ByMotion<double> variance, double* cpuClock)
{
    for (double& value : variance)
        value = std::sqrt(std::max(value, 0.0));
    ZQ_printf(" StdDev%c%3s %12.4s %13s %12s", ':', " ", " ", " ", " ");
    printTemperatureColumns(variance);
    if (cpuClock) {
        // Shows the processor time since the clock was last stored, and stores the new reading for
        // the next row.
        const double before = std::exchange(*cpuClock, cputime_());
        ZQ_printf("  %7.3f", *cpuClock - before);
    }
    ZQ_printf(" \n");
}

} // namespace

void printCurDynStep(MmMolecule& m, bool printHeader, int step, double baseEnergy, double* prevTotal,
                     double* cpuClock)
{
    const bool detailed = m.printLevel >= 3;
    EnergySummary summary;
    summarizeEs2(m, summary);
    const double potential = summary.potential - baseEnergy, total = summary.kinetic[Total] + potential;
    // The total shown is the mean of this step's and the previous one's: -100 and then -102 print
    // as -101. The first step, and any negative one, has no predecessor and uses its own total.
    // The old value must be read before it is replaced below.
    const double previous = prevTotal && step >= 1 ? *prevTotal : total;
    if (prevTotal)
        *prevTotal = total;

    if (printHeader)
        printTableHeader(detailed);
    // Steps count from 0 but are shown from 1, in three digits: step 1233 prints as +234. A
    // negative step shows its magnitude after a minus sign.
    const int shown = step < 0 ? -step : step + 1;
    const char sign = step < 0 ? '-' : shown >= 1000 ? '+' : ' ';
    ZQ_printf(" Step> %c%3d %12.4f %13s %12s", sign, shown % 1000, m.dynamics.runTime,
              engineering((total + previous) / 2, 4).c_str(), engineering(potential, 3).c_str());
    printTemperatureColumns(summary.temperature);
    if (detailed)
        ZQ_printf(" %.1e %.1e ", summary.temperature[SystemTranslation], summary.temperature[SystemRotation]);
    if (detailed && step >= 0)
        printCounters(m.dynamicsRun.get());
    ZQ_printf("\n");
    if (detailed)
        printDeviations(summary.variance, cpuClock);
}

bool printsStatistics(MmMolecule& m)
{
    constexpr int interval = 10;
    // Also true while the count is still 0, before any pressure has been noted.
    return m.printLevel >= 1 && m.dynamicsRun.get().averages.count % interval == 0;
}

void printStatistics(MmMolecule& m, double total, double lastColumn)
{
    EnergySummary summary;
    summarizeEs2(m, summary);
    ZQ_printf(" Step: %4d %12.3f %13s %10s %10s %10s %10s %10s", m.step + 1, m.dynamics.runTime,
              engineering(total, 4).c_str(), engineering(summary.kinetic[Total], 3).c_str(),
              engineering(m.dynamicsRun.get().curTemp, 3).c_str(),
              engineering(summary.temperature[Translation], 3).c_str(),
              engineering(summary.temperature[Rotation], 3).c_str(), engineering(lastColumn, 4).c_str());
}

void noteEnergiesPerMolecule(MmMolecule& m, double total, double kinetic, double potential)
{
    DynamicsRun& run = m.dynamicsRun.get();
    // At least one molecule is assumed, so an empty list does not divide by zero.
    const double factor = kJPerKcal / static_cast<double>(std::max<std::size_t>(m.molGroups.size(), 1));
    run.molTotalE = factor * total;
    run.molKinE = factor * kinetic;
    run.molPotE = factor * potential;
}

} // namespace zq
