// What a minimization prints and reports of its end, against a single point made afresh at the end geometry.
#include "mechanics3/energy/evaluator.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"
#include "tests/support/suite_job.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace zq::test {
namespace {

struct FreshPoint {
    double energy = NAN;
    double largestGradient = NAN; ///< of an atom that is not frozen, kcal/mol/A
    double rmsGradient = NAN;
};

/// A new job at the end geometry of `job`, whose grid may have put the atoms into an order of its own.
/// Without NOSYMTRY the new job would tidy the geometry to the point group it finds, and so evaluate
/// elsewhere.
FreshPoint freshPointAt(const TestMolecule& molecule, const Job& job, const std::string& keywords)
{
    TestMolecule end = molecule;
    for (int atom = 0; atom < end.atomCount(); ++atom)
        end.xyz[atom] = job->xyz[job->atomRemap.empty() ? atom : job->atomRemap[atom]];
    Job fresh(end, "SOPT " + keywords + " NOSYMTRY");
    if (fresh.run() != 0)
        return {};
    std::vector<Vec3> gradient(end.atomCount());
    evaluateCartesian(*fresh->ff, fresh.xyz(), Derivatives::Gradient, gradient);
    double largest = 0, sum = 0;
    int moving = 0;
    for (int atom = 0; atom < end.atomCount(); ++atom) {
        if (fresh->movable[atom] == frozenAtom)
            continue;
        largest = std::max(largest, norm(gradient[atom]));
        sum += normSquared(gradient[atom]);
        ++moving;
    }
    return {fresh.energy(), largest, std::sqrt(sum / moving)};
}

/// Cycle, energy and Gmax of the table's last cycle line, in the unit of the report.
struct TableLine {
    int cycle = -1;
    double energy = NAN, largestGradient = NAN;
};

TableLine lastCycleLine(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    TableLine last;
    bool summary = false;
    while (std::getline(lines, line)) {
        if (line.starts_with(" ====")) {
            summary = true; // the closing line prints Gmax to one digit only
            continue;
        }
        int cycle = 0;
        char energy[32], gradient[32];
        if (!summary && line.size() > 40 &&
            std::sscanf(line.c_str(), "%4d %31s %31s", &cycle, energy, gradient) == 3)
            last = {cycle, std::strtod(energy, nullptr), std::strtod(gradient, nullptr)};
        summary = false;
    }
    return last;
}

/// The table, the cycle count, the final energy and the gradient mark of a run all describe the geometry the
/// run ends at, on every evaluation path and whether the run converged or was cut short. The table is in the
/// report's unit, kJ/mol unless DEFUNITS= says otherwise.
TEST(MinimizationReport, EveryReportedFigureIsOfTheEndGeometry)
{
    const TestMolecule butanol = fromSmiles("CCCCO").displaced(0.1);
    const double kJ = 4.184;
    const struct {
        TestMolecule molecule;
        std::string keywords;
        double unit; ///< of the table's energies and gradients, per kcal/mol
    } cases[] = {
        {butanol, "MMFF94 NOSYMTRY POSTSOLVENT=NONE", kJ},
        {butanol, "MMFF94 NOSYMTRY POSTSOLVENT=NONE DEFUNITS=KCAL", 1},
        {butanol, "MMFF94 POSTSOLVENT=NONE FREEZE=1-2", kJ},
        {butanol, "MMFFUB NOSYMTRY POSTSOLVENT=NONE FARMPM=1", kJ},
        {waterBox(2), "MMFF94 NOSYMTRY POSTSOLVENT=NONE FARMPM=1 IGNORE_WARNINGS", kJ},
        {waterBox(3), "MMFF94 NOSYMTRY POSTSOLVENT=NONE PBC CUBE=9.3 FARELECT=4 FARELECT2=4.6", kJ},
    };
    for (const auto& [molecule, keywords, unit] : cases) {
        // The terms among frozen atoms are left out of the minimized energy and come back in the final one.
        const bool frozen = keywords.find("FREEZE") != std::string::npos;
        for (const char* cycles : {"OPTCYCLE=6", "OPTCYCLE=1000"}) {
            const std::string what = keywords + ' ' + cycles;
            CapturedOutput output;
            Job job(molecule, std::string("OPT PRINTLEV=2 ") + cycles + ' ' + keywords);
            const int status = job.run();
            ASSERT_TRUE(status == 0 || status == 2) << what << ": " << status;
            const TableLine line = lastCycleLine(output.take());
            const FreshPoint fresh = freshPointAt(molecule, job, keywords);
            ASSERT_TRUE(std::isfinite(fresh.energy)) << what;

            EXPECT_EQ(line.cycle, job->step) << what;
            EXPECT_NEAR(job.energy(), fresh.energy, 1e-8) << what;
            if (!frozen) {
                EXPECT_NEAR(line.energy / unit, fresh.energy, 1e-4 * (std::abs(fresh.energy) + 1)) << what;
            }
            // The column prints three digits.
            EXPECT_NEAR(line.largestGradient / unit, fresh.largestGradient, 0.01 * fresh.largestGradient)
                << what;
            const double tolG = job->jobOpts.tolG;
            const bool converged = fresh.largestGradient < tolG && fresh.rmsGradient < 0.5 * tolG;
            EXPECT_EQ(job->runResult.has(ResultFlag::GradientUnconverged), !converged) << what;
        }
    }
}

/// Some starts of this record end at status 0 with the gradient test failed, by the rule that lets a run
/// whose gradient no longer falls end near the tolerance. The Newton polish of a conformer profile then takes
/// the run to the minimum, and the mark must say what holds after the polish, not before it. Which starts end
/// that way turns on the last bits of the run's arithmetic, so many starts are tried and each one that does
/// is polished.
TEST(MinimizationReport, TheGradientMarkIsOfThePolishedEnd)
{
    const std::vector<SdRecord> suite = validationSuite("MMFF94_dative.sdf");
    const auto record = std::ranges::find(suite, "BEWCUB", [](const SdRecord& r) { return r.molecule.name; });
    if (record == suite.end())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    const std::string keywords = "MMFF94 NOSYMTRY POSTSOLVENT=NONE";
    const CapturedOutput output;
    const auto endOf = [&](const SdRecord& start, bool polished) {
        Job job = jobFor(start, "OPT " + keywords);
        job->jobOpts.polishMinimum = polished;
        const int status = job.run();
        const FreshPoint fresh = freshPointAt(start.molecule, job, keywords);
        const double tolG = job->jobOpts.tolG;
        const bool converged = fresh.largestGradient < tolG && fresh.rmsGradient < 0.5 * tolG;
        return std::tuple{status, converged, job->runResult.has(ResultFlag::GradientUnconverged),
                          fresh.largestGradient};
    };

    int shortEnds = 0;
    for (unsigned seed = 1; seed <= 48; ++seed) {
        SdRecord start = *record;
        start.molecule = record->molecule.displaced(0.1, seed);
        const auto [status, converged, marked, largest] = endOf(start, false);
        ASSERT_TRUE(status == 0 || status == 2) << seed << ": " << status;
        EXPECT_EQ(marked, !converged) << seed << ": Gmax " << largest;
        if (status != 0 || converged) // the polish follows only a run that ended well
            continue;
        ++shortEnds;
        const auto [polishedStatus, polishedConverged, polishedMarked, polishedLargest] = endOf(start, true);
        ASSERT_EQ(polishedStatus, 0) << seed;
        EXPECT_TRUE(polishedConverged) << seed << ": Gmax " << polishedLargest;
        EXPECT_EQ(polishedMarked, !polishedConverged) << seed;
    }
    EXPECT_GT(shortEnds, 0)
        << "no start ended short of the tolerance, so the polish was never put to the test";
}

} // namespace
} // namespace zq::test
