/*
 * Runs line searches on one-dimensional functions with known minima and checks the result code,
 * the evaluation count and the end point. Line keeps its state in plain doubles and hands out
 * length-one views of them, so a search writes straight into the fixture and the tests read it
 * back. searchCurved reaches the function through Line's overrides, while searchStraight takes an
 * evaluator callback and shares just the vectors.
 */
#include "mechanics3/minimizer/line_search.hpp"

#include "tests/support/captured_output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>
#include <utility>

namespace zq::test {
namespace {

/// Answers the value and the slope.
using Function = std::function<std::pair<double, double>(double)>;

struct Line final : CurvedPath {
    Function function;
    // With x starting at 0 and p at 1, the position equals the step length.
    double x = 0, g = 0, p = 1, x0 = 0;

    explicit Line(Function f) : function(std::move(f)) {}

    void move(Vector to, ConstVector from, double step, ConstVector d) override
    {
        assignStep(to, from, step, d);
    }
    double slope(ConstVector grad, ConstVector d, ConstVector, ConstVector) override { return dot(grad, d); }
    double evaluate(ConstVector at, Vector grad) override
    {
        grad[0] = function(at[0]).second;
        return function(at[0]).first;
    }

    LineVectors vectors() { return {{&x, 1}, {&g, 1}, {&p, 1}, {&x0, 1}}; }
    LineResult search(const LineSettings& settings)
    {
        // Evaluating the start fills g and gives the energy to improve on. vectors() only makes
        // views, so the order of the arguments does not matter. This call is outside the expected
        // counts: parabola(0.95) takes one trial, at x = 1, and expects 1.
        return searchCurved(*this, vectors(), evaluate({&x, 1}, {&g, 1}), settings).value();
    }
};

Function parabola(double minimum, double offset = 0)
{
    return [=](double x) { return std::pair(offset + (x - minimum) * (x - minimum), 2 * (x - minimum)); };
}

constexpr LineSettings usual{
    .maxStep = 10, .decreaseTol = 1e-4, .curvatureTol = 0.15, .noise = 5e-9, .maxEvals = 8};

// Table 1 of More and Thuente, ACM Trans. Math. Softw. 20, 286.
TEST(LineSearch, RetracesThePublishedSearches)
{
    const struct {
        double first, last;
        int evaluations;
    } cases[] = {{1e-3, 1.4, 6}, {1e-1, 1.4, 3}, {10, 10, 1}, {1000, 37, 4}};
    for (const auto& [first, last, evaluations] : cases) {
        Line line([](double a) { return std::pair(-a / (a * a + 2), (a * a - 2) / std::pow(a * a + 2, 2)); });
        const LineResult result = line.search(
            {.firstStep = first, .maxStep = 1e4, .decreaseTol = 1e-3, .curvatureTol = 0.1, .maxEvals = 12});
        // The function starts at 0 with slope -2/4 = -0.5. The energy bound is decreaseTol times
        // that slope times the step, and 0.05 is curvatureTol times 0.5.
        EXPECT_GT(result.code, 0);
        EXPECT_LE(result.energy, -0.5e-3 * result.step);
        EXPECT_LE(std::abs(line.g), 0.05);
        if (first <= 10) { // beyond, the paper goes on tilting the function inside a bracket
            EXPECT_NEAR(result.step, last, 0.05);
            EXPECT_EQ(result.evaluations, evaluations);
        }
    }
}

TEST(LineSearch, CodesTellHowTheStepWasFound)
{
    // The parabolas differ in what the trial at x = 1 shows. For 0.95 the slope falls from -1.9 to
    // 0.1, within 0.15 of its start, and the trial stands. For 0.3 the energy rises from 0.09 to
    // 0.49; for 0.7 it drops but the slope turns positive; for 3 the slope is still -4, so the
    // minimum lies further on.
    const struct {
        Function function;
        int code, evaluations;
        double x;
    } cases[] = {
        {parabola(0.95), 7, 1, 1},
        {parabola(1.05), 8, 1, 1},
        {parabola(0.3), 1, 2, 0.3},
        {parabola(0.7), 2, 2, 0.7},
        {parabola(3), 5, 2, 3},
        {parabola(100), -5, 3, 10},
        {parabola(0.3, 1e20), 2, 2, 0.3}, // the energies are all equal: only slopes can tell
        {[](double x) { return std::pair(x, -1.0); }, lineCode::stuckOutOfTrials, 8, 0},
        {[](double x) { return std::pair(x == 0 ? 0 : NAN, x == 0 ? -1 : NAN); }, lineCode::stuckOutOfTrials,
         8, 0},
    };
    // In the two stuck rows no trial improves on the start, so all 8 of maxEvals are spent and x
    // must be back at 0.
    for (const auto& [function, code, evaluations, x] : cases) {
        Line line(function);
        const LineResult result = line.search(usual);
        EXPECT_EQ(result.code, code) << x;
        EXPECT_EQ(result.evaluations, evaluations) << x;
        EXPECT_NEAR(line.x, x, 1e-12);
    }
}

TEST(LineSearch, RepairsAnUphillDirectionButNotAFlatOne)
{
    const CapturedOutput output;
    Line uphill(parabola(-0.25));
    EXPECT_EQ(uphill.search(usual).code, 18);
    EXPECT_EQ(uphill.x, -0.25);

    Line flat(parabola(0));
    EXPECT_EQ(flat.search(usual).code, lineCode::noDescent);
    EXPECT_EQ(flat.x, 0);
    // The capture spans both searches and the match is exact, so the warning must appear just
    // once.
    EXPECT_EQ(output.text(), "WARNING: GRADIENT not accurate\n");
}

TEST(LineSearch, StraightSearchScalesTheSlopeByTheDirection)
{
    const egEvaluator evaluator = [](const int*, const double* x, double* E, double* G, double*,
                                     const double*, const double*, const int*, int*,
                                     void*) { std::tie(*E, *G) = parabola(3)(*x); };
    const double noNoise = -4;
    Line line(parabola(3));
    // This search does not pass through Line::evaluate, so the start is set by hand: parabola(3)
    // has value 9 and slope -6 at 0. Along p = 20 the slope is -120, and the minimum lies at step
    // 0.15.
    line.g = -6;
    line.p = 20;
    const LineResult result = searchStraight({evaluator, &noNoise}, line.vectors(), 9, usual);
    EXPECT_EQ(result.evaluations, 2);
    EXPECT_NEAR(line.x, 3, 1e-12);
    EXPECT_EQ(searchStraight({evaluator, &noNoise}, line.vectors(), 0, {.minStep = 2, .maxEvals = 7}).code,
              lineCode::refused);
}

} // namespace
} // namespace zq::test
