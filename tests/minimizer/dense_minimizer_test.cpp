#include "ZQUtils/utils/constants.hpp"
#include "mechanics3/minimizer/finite_difference.hpp"
#include "tests/support/captured_output.hpp"

#include <zqmin/minimizers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zq::test {
namespace {

using Numbers = std::vector<double>;

struct Counted {
    double (*function)(const double*);
    int calls = 0;
};

void callCounted(const int*, const double* x, const double*, double* E, const int*, void* user)
{
    auto& counted = *static_cast<Counted*>(user);
    ++counted.calls;
    *E = counted.function(x);
}

double bowl(const double* x)
{
    return square(x[0] - 1) + 10 * square(x[1] - 2);
}

double skewBowl(const double* x)
{
    return bowl(x) + 3 * (x[0] - 1) * (x[1] - 2);
}

double rosenbrock(const double* x)
{
    return 100 * square(x[1] - square(x[0])) + square(1 - x[0]);
}

/// A narrow well in a plateau. From x = 1 the first step overshoots onto the plateau, where a failed line
/// search stops with a higher energy and a zero gradient.
double wellInPlateau(const double* x)
{
    return -1000 * std::exp(-2 * square(x[0]));
}

struct Problem {
    double (*function)(const double*);
    Numbers start, minimum;
    double step = 0.01;
    double lower = -10, lastUpper = 10;

    Numbers solve(int mode, int printLevel = 0, int expectedStatus = 0) const
    {
        std::vector<paramBounds> bounds(start.size(), {lower, 10, step, 1});
        bounds.back().upper = lastUpper;
        Numbers x = start;
        Counted counted{function};
        EXPECT_EQ(
            doEonlyMin(mode, x.size(), x.data(), bounds.data(), printLevel, callCounted, step, &counted),
            expectedStatus);
        return x;
    }
};

TEST(EnergyOnlyMinimizer, FindsFreeAndBoundedMinima)
{
    const CapturedOutput output;
    const Problem problems[] = {
        {bowl, {0, 0}, {1, 2}},
        {bowl, {-3, 2}, {1, 2}},
        {bowl, {1, 2}, {1, 2}},
        {bowl, {0, 0}, {1, 1.5}, 0.01, -10, 1.5},
        {skewBowl, {0, 0}, {1.75, 1.5}, 0.01, -10, 1.5},
        {[](const double* x) { return -square(x[0]); }, {0.3}, {1}, 0.01, 0, 1},
        {[](const double*) { return 5.0; }, {0.3}, {0.3}},
        {rosenbrock, {-1.2, 1}, {1, 1}, 0.001},
    };
    for (const Problem& problem : problems) {
        for (int mode : {0, 1}) {
            const Numbers x = problem.solve(mode);
            for (std::size_t j = 0; j < x.size(); ++j)
                EXPECT_NEAR(x[j], problem.minimum[j], 2e-3)
                    << "problem " << &problem - problems << " mode " << mode;
        }
    }
    for (int mode : {2, 3, 4})
        EXPECT_NEAR(problems[0].solve(mode)[0], 1, 6e-3) << mode;
}

TEST(EnergyOnlyMinimizer, AValueThatIsNotFiniteIsAFailure)
{
    const CapturedOutput output;
    Problem{[](const double* x) { return std::sqrt(x[0]); }, {-1}}.solve(0, 0, 1);
}

TEST(EnergyOnlyMinimizer, ARunThatEndsAboveItsStartFailsAndGoesBack)
{
    const CapturedOutput output;
    EXPECT_EQ(Problem({wellInPlateau, {1}, {}, 0.01, -50, 50}).solve(0, 0, 2), Numbers{1});
}

TEST(EnergyOnlyMinimizer, TableMarksAParameterAtItsBound)
{
    const std::string table = outputOf([] { Problem{bowl, {0, 0}, {}, 0.01, -10, 1.5}.solve(0, 3); });
    for (const char* text : {"Start    : F0   = ", "   1.000    1.500*) ", " mxs = ", " Full H ~=[ "})
        EXPECT_NE(table.find(text), std::string::npos) << text << '\n' << table;
}

void skewBowlDerivatives(const int*, const double* x, double* E, double* G, double* H, const double* dir,
                         const double*, const int* code, int*, void*)
{
    *E = skewBowl(x);
    G[0] = 2 * (x[0] - 1) + 3 * (x[1] - 2);
    G[1] = 20 * (x[1] - 2) + 3 * (x[0] - 1);
    if (*code == request::lineTrial)
        G[0] = (G[0] * dir[0] + G[1] * dir[1]) / std::hypot(dir[0], dir[1]);
    if (*code == request::exactHessian)
        H[0] = 2, H[1] = H[2] = 3, H[3] = 20;
}

TEST(GradientMinimizer, FindsTheMinimumInEveryMode)
{
    const paramBounds bounds[] = {{-10, 10, 1e-3, 1}, {-10, 10, 1e-3, 1}};
    for (int mode = 0; mode <= 4; ++mode) {
        double x[] = {-3, 0};
        const CapturedOutput table;
        EXPECT_EQ(doSimpleMin(mode, 2, x, bounds, 2, skewBowlDerivatives, nullptr), 0);
        EXPECT_NE(table.text().find(mode == 1 ? "  -3.000    0.000 ) E" : "  -3.000    0.000 ) 1"),
                  std::string::npos);
        EXPECT_NEAR(x[0], 1, 2e-3) << mode;
        EXPECT_NEAR(x[1], 2, 2e-3) << mode;
    }
}

void wellDerivatives(const int*, const double* x, double* E, double* G, double* H, const double* dir,
                     const double*, const int* code, int*, void*)
{
    *E = wellInPlateau(x);
    G[0] = -4 * x[0] * *E;
    if (*code == request::lineTrial)
        G[0] = std::copysign(G[0], G[0] * dir[0]);
    if (*code == request::exactHessian)
        H[0] = (16 * square(x[0]) - 4) * *E;
}

// Either the bottom of the well, or a failure that leaves the start as it was.
TEST(GradientMinimizer, NeverEndsAboveItsStart)
{
    const paramBounds bounds[] = {{-50, 50, 1e-2, 1}};
    int failures = 0;
    for (int mode = 0; mode <= 4; ++mode) {
        double x[] = {1};
        const int status = doSimpleMin(mode, 1, x, bounds, 0, wellDerivatives, nullptr);
        ASSERT_TRUE(status == 0 || status == 2) << mode;
        failures += status == 2;
        EXPECT_NEAR(x[0], status == 2 ? 1 : 0, 1e-6) << mode;
    }
    EXPECT_GT(failures, 0);
}

TEST(FiniteDifferences, AreExactOnAQuadraticAtTheirKnownCost)
{
    constexpr double unset = 99;
    const double x[] = {2, 3}, steps[] = {0.5, 0.25}, dir[] = {0, -2};
    const struct {
        int code, calls;
        Numbers G, H;
    } cases[] = {
        {0, 1, {unset, unset}, {unset}}, {1, 3, {-23, unset}, {20}},  {2, 2, {unset, 25.5}, {unset}},
        {3, 3, {5.5, 25.5}, {unset}},    {4, 5, {5, 23}, {2, 20}},    {6, 25, {5, 23}, {2, 3, 3, 20}},
        {9, 7, {-23, 23}, {2, 20}},      {11, 3, {-23, unset}, {20}},
    };
    for (const auto& expected : cases) {
        Counted counted{skewBowl};
        EvalContext context{&counted, steps, callCounted};
        Numbers G(2, unset), H(4, unset);
        EXPECT_EQ((BoundEvaluator{calcEGHwrap, nullptr, &context}(expected.code, x, G, H.data(), dir)), 14);
        H.resize(expected.H.size());
        EXPECT_EQ(G, expected.G) << expected.code;
        EXPECT_EQ(H, expected.H) << expected.code;
        EXPECT_EQ(counted.calls, expected.calls) << expected.code;
    }
}

TEST(HessianUpdate, ReproducesTheGradientChangeOrLeavesHAlone)
{
    const CapturedOutput output;
    const Numbers curved{2, 1, 1, 3}, flat(4, 0), rising{3, 1}, falling{-3, 1};
    const double s[] = {1, 0.5}, gOld[] = {0, 0};
    const struct {
        int method;
        Numbers H, g;
        int info;
    } cases[] = {{0, curved, rising, 2}, {4, curved, falling, 3}, {3, curved, rising, 3},
                 {0, flat, rising, 3},   {2, curved, falling, 0}, {2, flat, rising, 0},
                 {7, curved, rising, 0}};
    for (const auto& [method, start, g, expected] : cases) {
        Numbers H = start;
        double work[4];
        int info = -1;
        updateHessian(2, method, H.data(), s, g.data(), gOld, 2, work, &info);
        EXPECT_EQ(info, expected);
        EXPECT_EQ(H == start, expected == 0);
        for (int i = 0; i < 2 && expected != 0; ++i)
            EXPECT_NEAR(H[2 * i] * s[0] + H[2 * i + 1] * s[1], g[i] / 2, 1e-14);
    }
    EXPECT_EQ(output.text(), " ERROR: Must be powel or bfgs");
}

/// A valley 100 times steeper across than along, the minimum at (1, 1). The first curvature, measured
/// straight downhill, is the steep one, and a model built from it once passed y = 0.002 for converged.
struct NarrowValley {
    double farthest = 0; ///< of any point evaluated, from the origin

    static void call(const int*, const double* x, const double*, double* E, const int*, void* user)
    {
        auto& valley = *static_cast<NarrowValley*>(user);
        valley.farthest = std::max({valley.farthest, std::abs(x[0]), std::abs(x[1])});
        *E = 1e4 * square(x[0] - 1) + square(x[1] - 1);
    }
};

TEST(EnergyOnlyMinimizer, ConvergesOnlyAtTheMinimumOfABadlyScaledValley)
{
    const CapturedOutput output;
    for (const double edge : {10.0, 1e30}) {
        for (const double stepFactor : {0.01, 1.0}) {
            for (int mode : {0, 1, 2, 3}) {
                for (auto* minimizer : {doEonlyMin, doUmin}) {
                    Numbers x{0, 0};
                    const std::vector<paramBounds> bounds(2, {-edge, edge, 0.01, 1});
                    NarrowValley valley;
                    EXPECT_EQ(minimizer(mode, 2, x.data(), bounds.data(), 0, NarrowValley::call, stepFactor,
                                        &valley),
                              0);
                    const auto where = [&] {
                        return testing::Message()
                               << "edge " << edge << " step factor " << stepFactor << " mode " << mode;
                    };
                    EXPECT_NEAR(x[0], 1, 1e-3) << where();
                    EXPECT_NEAR(x[1], 1, 6e-3) << where();
                    EXPECT_LT(valley.farthest, 20) << where();
                }
            }
        }
    }
}

/// The differencing step is the characteristic step times the step factor, and the run settles once it
/// moves less than 0.6 of the characteristic step. A factor near 1 or above once kept every step at least
/// one differencing step long, so that no step could be a settled one, and left the zero of the forward
/// differences (half a differencing step from the minimum) farther off than a settled move.
TEST(EnergyOnlyMinimizer, ConvergesWhateverTheDifferencingStep)
{
    const CapturedOutput output;
    const std::vector<paramBounds> bounds(2, {-10, 10, 0.01, 1});
    for (const double stepFactor : {0.01, 0.1, 0.5, 1.0, 2.0, 5.0}) {
        for (int mode : {0, 1, 2, 3, 4}) {
            for (auto* minimizer : {doEonlyMin, doUmin}) {
                Numbers x{0, 0};
                Counted counted{bowl};
                EXPECT_EQ(minimizer(mode, 2, x.data(), bounds.data(), 0, callCounted, stepFactor, &counted),
                          0)
                    << "step factor " << stepFactor << " mode " << mode;
                EXPECT_NEAR(x[0], 1, 6e-3) << "step factor " << stepFactor << " mode " << mode;
                EXPECT_NEAR(x[1], 2, 6e-3) << "step factor " << stepFactor << " mode " << mode;
                EXPECT_LT(counted.calls, 1000) << "step factor " << stepFactor << " mode " << mode;
            }
        }
    }
}

/// A bowl whose every value comes out a little lower than the one before, as the energy of a minimization
/// continued from where the last one stopped does. The drift is far below the bowl's scale, but over the
/// short differencing step it looks like a slope and a curvature, which once kept the run going for
/// thousands of iterations.
struct DriftingBowl {
    double drift = 0;
    int calls = 0;

    static void call(const int*, const double* x, const double*, double* E, const int*, void* user)
    {
        auto& bowl = *static_cast<DriftingBowl*>(user);
        ++bowl.calls;
        *E = square(x[0] - 1) + 10 * square(x[1] - 2) - bowl.drift * bowl.calls;
    }
};

TEST(EnergyOnlyMinimizer, ConvergesWhereDriftBetweenValuesFeignsASlope)
{
    const CapturedOutput output;
    const std::vector<paramBounds> bounds(2, {-10, 10, 0.01, 1});
    for (const double drift : {0.0, 1e-8, 1e-7}) {
        for (int mode : {0, 1}) {
            Numbers x{0, 0};
            DriftingBowl bowl{drift};
            EXPECT_EQ(doEonlyMin(mode, 2, x.data(), bounds.data(), 0, DriftingBowl::call, 0.01, &bowl), 0);
            EXPECT_NEAR(x[0], 1, 2e-3) << "drift " << drift << " mode " << mode;
            EXPECT_NEAR(x[1], 2, 2e-3) << "drift " << drift << " mode " << mode;
            EXPECT_LT(bowl.calls, 200) << "drift " << drift << " mode " << mode;
        }
    }
}

} // namespace
} // namespace zq::test
