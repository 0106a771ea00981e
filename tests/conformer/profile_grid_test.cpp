// The walk over a profile's grid, its extrema and its differences, on energies that the tests make up.

#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/conformer/conformer_list.hpp"
#include "mechanics3/conformer/profile_analysis.hpp"
#include "mechanics3/conformer/profile_derivatives.hpp"
#include "mechanics3/molecule/constraints.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/job.hpp"

#include <gmock/gmock.h>

#include <cstdlib>
#include <functional>

namespace zq::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using Goals = std::vector<std::vector<double>>;

/// Water with distances that go from 0 in steps of 1, so that each goal is its counter.
Job jobDriving(const std::string& keywords, const std::vector<int>& stepCounts)
{
    Job job(fromSmiles("O"), "DEFUNITS=KCAL PRINTLEV=1 " + keywords);
    // Every coordinate drives the same pair of atoms, numbered from 1, with 0 for the places not
    // used. That is enough because no geometry is computed here; only the step counts shape the
    // grid.
    for (const int steps : stepCounts)
        require(setMmDynCons(job.get(), 1, 2, 0, 0, 0, 0, 0, steps, steps), "setMmDynCons");
    return job;
}

Goals walkOf(const ProfileGrid& grid)
{
    Goals walk;
    for (int step = 0; step < grid.stepCount; ++step)
        walk.push_back(grid.goalsAt(step));
    return walk;
}

ProfileTable tableOf(const Job& job, const ProfileGrid& grid,
                     const std::function<double(std::vector<double>)>& energy)
{
    ProfileTable table;
    // Energies must stand in the order of the walk, since the analysis finds a point's energy by
    // its step number. The geometry is the same at each step because only the energies matter.
    for (const std::vector<double>& goals : walkOf(grid)) {
        table.energies.push_back(energy(goals));
        table.geometries.push_back(job->xyz);
    }
    return table;
}

TEST(ProfileGrid, EachMethodHasItsWalk)
{
    // SEQ starts the second coordinate where the first one ended. GRID runs the first coordinate
    // fastest and reverses it in every other row. In the last case coordinates 1 and 3 move
    // together as one axis of two points, against three points of coordinate 2, which makes six
    // steps.
    const struct {
        const char* keywords;
        std::vector<int> steps;
        Goals walk;
    } cases[] = {
        {"DYNCONMETHOD=GROUP", {2}, {{0}, {1}, {2}}},
        {"DYNCONMETHOD=SEQ", {2, 1}, {{0, 0}, {1, 0}, {2, 0}, {2, 1}}},
        {"DYNCONMETHOD=TOGETHER", {2, 2}, {{0, 0}, {1, 1}, {2, 2}}},
        {"DYNCONMETHOD=GRID", {2, 1}, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}},
        {"DYNCONMETHOD=GROUP DOPROPARC",
         {1, 2, 1},
         {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}, {0, 2, 0}, {1, 2, 1}}},
    };
    for (const auto& [keywords, steps, walk] : cases)
        EXPECT_EQ(walkOf(planProfile(*jobDriving(keywords, steps)).value()), walk) << keywords;
}

TEST(ProfileGrid, TheSerpentineTakesSingleStepsThroughEveryPoint)
{
    // The counts are points, not steps. Row 1 begins at index 3, and a serpentine runs it
    // backwards, so its first column comes last, at 3 + 2 = 5. In plain order it is 3 + 0 = 3.
    EXPECT_EQ(getDynGridIndex(std::array{3, 4}, std::array{0, 1}, GridOrder::Serpentine), 5);
    EXPECT_EQ(getDynGridIndex(std::array{3, 4}, std::array{0, 1}, GridOrder::Plain), 3);

    const ProfileGrid grid = planProfile(*jobDriving("DYNCONMETHOD=GRID", {2, 3, 1, 4})).value();
    ASSERT_EQ(grid.stepCount, 3 * 4 * 2 * 5);
    // The zeros are the point of step 0, which is why the loop starts at 1.
    GridPoint previous(4);
    for (int step = 1; step < grid.stepCount; ++step) {
        const GridPoint point = gridPointAt(grid.points, step, GridOrder::Serpentine);
        int length = 0;
        for (int axis = 0; axis < 4; ++axis)
            length += std::abs(point[axis] - previous[axis]);
        // The sum over the axes is 1 only if one axis moves by one place, so this also rules out a
        // jump at the end of a row.
        EXPECT_EQ(length, 1);
        EXPECT_EQ(grid.stepOf(point), step);
        previous = point;
    }
}

TEST(ProfileGrid, ImpossiblePlansFailTheJob)
{
    // The last case asks for 70001 * 70001 points, about 4.9e9, which is more than an int can
    // count.
    const struct {
        const char* keywords;
        std::vector<int> steps;
        const char* message;
    } cases[] = {
        {"DYNCON", {}, "No Dynamic Constraints Found"},
        {"DYNCON", {0}, "Invalid step value"},
        {"DYNCONMETHOD=TOGETHER", {4, 5}, "same number of steps, 4 != 5"},
        {"DYNCONMETHOD=GROUP DOPROPARC", {1, 2, 3}, "generated (a)"},
        {"DYNCONMETHOD=GROUP DOPROPARC", {2, 2, 2}, "generated. (b)"},
        {"DYNCONMETHOD=GROUP", {1, 2, 1}, "generated (c)"},
        {"DYNCONMETHOD=GRID", {70000, 70000}, "Out of memory in coordinate driving"},
    };
    for (const auto& c : cases) {
        const ChildResult result = runInChild([&] {
            // The callback returns instead of ending the process, so control comes back to
            // `planProfile`, and the child can go on to check that the result is empty.
            ZQSetExitCB([](int status, char*) { return std::printf("[exit %d]", status); }, 1);
            EXPECT_FALSE(planProfile(*jobDriving(c.keywords, c.steps)).has_value());
        });
        EXPECT_EQ(result.exitStatus, 0) << c.message << result.output;
        EXPECT_THAT(result.output, HasSubstr("[exit 1]"));
        EXPECT_THAT(result.output, HasSubstr(c.message));
    }
}

TEST(ProfileAnalysis, ChoosesTheLowestPointOnlyIfThereIsAValley)
{
    // `chosen` counts from 0, the steps in the report from 1. With several valleys the lowest
    // wins, as in {3, 2, 4, 1, 5}. With none the highest point is taken, be it a peak inside the
    // range or one of its ends.
    const struct {
        std::vector<double> energies;
        int chosen;
        const char* report;
    } cases[] = {
        {{3, 1, 2, 4, 5}, 1, " Found a local minima E  =       1.00000000   Step 2\n"},
        {{1, 2, 3, 4, 5},
         4,
         " No extrema found in range\n Lowest energy found at  =       1.00000000   Step 1\n"
         " Highest energy found at =       5.00000000   Step 5\n"},
        {{0, 2, 3, 1, 0.5}, 2, " Found a local maxima E  =       3.00000000   Step 3\n"},
        {{3, 2, 4, 1, 5}, 3, "Step 4\n Found global minima at  =       1.00000000   Step 4\n"},
        // A failed step is neither a peak nor the wall of a valley.
        {{5, 4, failedEnergy, 2, 1}, 0, " No extrema found in range\n"},
        {{5, 2, failedEnergy, 3, 4}, 1, " Found a local minima E  =       2.00000000   Step 2\n"},
    };
    // Two coordinates in sequence still make one line of points.
    const Job job = jobDriving("DYNCONMETHOD=SEQ", {1, 3});
    // The start and 1 + 3 steps make five points, one for each energy in a case, and a chosen
    // point has a single index although two coordinates are driven.
    const ProfileGrid grid = planProfile(*job).value();
    for (const auto& [energies, chosen, report] : cases) {
        const CapturedOutput output;
        EXPECT_EQ(analyzeDynGrid(*job, grid, {energies, {}}), GridPoint{chosen});
        EXPECT_THAT(output.text(), HasSubstr(report));
    }
}

TEST(ProfileAnalysis, ASaddleIsNoExtremum)
{
    const Job job = jobDriving("DYNCONMETHOD=GRID", {4, 3});
    const ProfileGrid grid = planProfile(*job).value();
    for (const double sign : {1, -1}) {
        // With the plus sign (3, 1) is a minimum. With the minus sign it is lowest along the first
        // axis and highest along the second, so no interior extremum is left. The highest point is
        // then chosen: (0, 1) with 9 - 0 = 9.
        const auto surface = [&](auto at) { return std::pow(at[0] - 3, 2) + sign * std::pow(at[1] - 1, 2); };
        const ProfileExtrema extrema = findExtrema(grid, tableOf(job, grid, surface));
        EXPECT_EQ(extrema.interior.size(), sign > 0 ? 1 : 0);
        EXPECT_EQ(extrema.chosen(), (sign > 0 ? GridPoint{3, 1} : GridPoint{0, 1}));
    }
}

TEST(ProfileAnalysis, LocalAndGlobalPositionsCountFromOneAsTheStepsDo)
{
    const Job job = jobDriving("DYNCONMETHOD=GRID", {4, 3});
    const ProfileGrid grid = planProfile(*job).value();
    const auto bowl = [](auto at) { return std::pow(at[0] - 3, 2) + std::pow(at[1] - 1, 2); };
    const CapturedOutput output;
    EXPECT_EQ(analyzeDynGrid(*job, grid, tableOf(job, grid, bowl)), (GridPoint{3, 1}));
    EXPECT_THAT(output.text(), HasSubstr(" Found a local minima E  =       0.00000000   [  4  2 ]\n"));
}

Stencil stencilOf(const std::function<double(double)>& energy, double h)
{
    // Five evenly spaced samples, in the order from -2h to 2h with the centre in the middle.
    return {energy(-2 * h), energy(-h), energy(0), energy(h), energy(2 * h)};
}

TEST(ProfileFit, DifferencesRecoverTheTermsOfAStretch)
{
    constexpr double q = 71.96625, h = 0.002;
    const auto stretch = [](double x) {
        // The terms come back as they are written here: the second divided by `q`, the third
        // relative to the second, and the fourth also divided by the square of the third, which is
        // the factor 4.
        return 1.5 + q * 4.258 * x * x * (1 - 2 * x + 7.0 / 12 * 4 * x * x);
    };
    const AxisDerivatives along = get1Dderivs(stencilOf(stretch, h), 1.508, h, q);
    // The value is the coordinate passed in as second argument, not the energy at the centre.
    EXPECT_EQ(along.terms.value, 1.508);
    EXPECT_NEAR(along.terms.second, 4.258, 1e-4);
    EXPECT_NEAR(along.terms.third, -2, 1e-4);
    EXPECT_NEAR(along.terms.fourth, 7.0 / 12, 1e-4);
    // Higher differences divide by higher powers of `h`, 1.6e-11 for the fourth against 4e-6 for
    // the second, so rounding costs them more digits.
    EXPECT_GT(along.digits.second, along.digits.fourth);

    // The samples 3, 0.75, 0, 0.75 and 3 are exact in binary, so the second derivative is exactly
    // 6. The third is 0, and since the fourth term is scaled by it, this case shows that the
    // result is 0 and not a NaN.
    const AxisDerivatives harmonic =
        get1Dderivs(stencilOf([](double x) { return 3 * x * x; }, 0.5), 1, 0.5, q);
    EXPECT_EQ(harmonic.raw.second, 6);
    EXPECT_EQ(harmonic.terms.fourth, 0);
    EXPECT_TRUE(std::isfinite(harmonic.digits.first + harmonic.digits.fourth));

    const auto alongXAt = [&](double y) {
        return get1Dderivs(
            stencilOf([&](double x) { return q * (x * x + 0.3 * x * y - 0.7 * x * x * y); }, h), 1, h, q);
    };
    // The mixed terms are differences across y of the derivatives along x. At x = 0 the slope is
    // 0.3 * q * y, which gives 0.3 for yx; the curvature changes with y through -0.7, which gives
    // xxy.
    const MixedDerivatives mixed = get2Dderivs(alongXAt(-0.01), alongXAt(0), alongXAt(0.01), 0.01, q);
    EXPECT_NEAR(mixed.yx.term, 0.3, 1e-9);
    EXPECT_NEAR(mixed.xxy.term, -0.7, 1e-9);
}

TEST(ProfileFit, AMinimumOffCentreIsRefusedOrItsCoordinateSkipped)
{
    const auto fit = [](const std::string& keywords) {
        const Job job = jobDriving("FFTEST " + keywords, {4, 4});
        const ProfileGrid grid = planProfile(*job).value();
        // Each coordinate has places 0 to 4 with its centre at 2. The minimum lies at 1 along the
        // first and at 2 along the second, so only the first is off centre.
        const auto bowl = [](auto at) { return std::pow(at[0] - 1, 2) + std::pow(at[1] - 2, 2); };
        EXPECT_TRUE(analyzeDynGrid(*job, grid, tableOf(job, grid, bowl)));
        // The centre, and six samples of the second coordinate only.
        EXPECT_EQ(propertyValues(job->propDict, "PROFILE_FFFIT_EDAT").size(), 4 * 7);
        EXPECT_EQ(propertyNumber(job->propDict, "PROFILE_FFFIT_EDAT", {2, 3}), 1);
    };
    // Without IGNORE_WARN the mismatch ends the process with status 1, so this fit has to run in a
    // child.
    const ChildResult refused = runInChild([&] { fit(""); });
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_THAT(refused.output, HasSubstr("Inconsistent minima in FF calculation."));
    // With the first distance skipped, no pair of bonds is left to couple, so no BOND-B line may
    // be printed.
    EXPECT_THAT(outputOf([&] { fit("IGNORE_WARN"); }),
                AllOf(HasSubstr("Problem ignored"), Not(HasSubstr("BOND-B"))));
}

} // namespace
} // namespace zq::test
