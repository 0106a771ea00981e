/*
 * Formats the text of a minimizer run: table headers, a line per cycle, the closing summary,
 * convergence tests, and traces of the line search and inner iteration. The two C entry points at
 * the end unpack their pointer arguments into a StepLine or an array of tests and pass them to the
 * C++ functions. Values arrive in internal units and are multiplied by the unit factors just as
 * they are printed, while the tests compare the unconverted numbers. The print level decides which
 * columns appear, so header and cycle line must be given the same level. The state kept between
 * calls is a per-thread CPU time, from which a cycle's duration is taken.
 */
#include "mechanics3/minimizer/minimizer_report.hpp"
#include "ZQUtils/utils/guard.hpp"

#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/minimizer/newton_direction.hpp"

#include <zqmin/records/run_flags.hpp>
#include <zqmin/runtime/system.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

using namespace zq;

namespace zq {
namespace {

const char* reasonText(int code)
{
    switch (code) {
    case innerCode::negativeCurvature:
        return " (negative curvature found)";
    case innerCode::iterationLimit:
        return " (cycle limit hit)";
    case innerCode::diverging:
        return " (diverging PCG)";
    case innerCode::enoughDecrease:
        return " (sufficient decrease in E)";
    case innerCode::smallResidual:
        return " (sufficient decrease in G)";
    case innerCode::outOfStorage:
        return " (Memory problem)";
    case innerCode::smallDirection:
        return " (small new direction)";
    default:
        // The backslash stops the two question marks and the parenthesis from forming a trigraph,
        // which older language standards turn into a closing bracket.
        return " (?\?)";
    }
}

void printFirstTitles(const char* a, const char* b, const char* c, const char* d, const char* e)
{
    ZQ_printf("%-5s %-12s%-10s%-10s%-10s", a, b, c, d, e);
}

void printSolverTitles(const char* a, const char* b, const char* c, const char* d)
{
    ZQ_printf(" %-6s%-10s%-5s%-3s ", a, b, c, d);
}

void printHeader(int level)
{
    // From level 3 on the mean gradient takes the third column and pushes maxDist one to the
    // right; printChanges orders its values the same way.
    if (level <= 2)
        printFirstTitles("Cycle", "   E", "   Gmax", " maxDist", " MaxTors");
    else
        printFirstTitles("Cycle", "   E", "   Gmax", "   <G>  ", " maxDist");
    if (level == 3) {
        ZQ_printf("%-10s%-10s", "   <dX>", " maxTors");
    } else if (level > 3) {
        ZQ_printf("%-10s%-10s%-10s%-10s", " <dX>", " maxTors", " maxAng ", " <Ang>");
        ZQ_printf("%-10ss", " absX");
    }
    if (level >= 2)
        printSolverTitles("#CG    M", " |R|n", " %P", "Line");
    ZQ_printf("   %s\n", level >= 2 ? "Tests" : " ");
}

void printShort(std::initializer_list<double> values)
{
    for (double value : values)
        ZQ_printf("%s", engineering(value, 2).c_str());
}

// All four layouts are ten characters wide while the numbers fit their fields, so the columns
// after them stay in place. With 12 inner iterations, 5 nested ones and code 3 the result is "
// 12+5    3"; without nested iterations the plus sign is dropped.
void printCounts(const StepLine& line)
{
    const int nested = line.nestedIterations;
    if (nested < 1)
        ZQ_printf("%5d%2s %2d", line.innerIterations, " ", line.innerCode);
    else if (nested < 10)
        ZQ_printf("%3d+%1d   %2d", line.innerIterations, nested, line.innerCode);
    else if (nested < 100)
        ZQ_printf("%3d+%2d  %2d", line.innerIterations, nested, line.innerCode);
    else
        ZQ_printf("%3d+%3d %2d", line.innerIterations, nested, line.innerCode);
}

// Fits a percentage of any magnitude into a narrow column by changing the format: 1234 gives "
// 1e+3 ", 250 gives " 250  ", 12.34 gives " 12.3 " and 0.05 gives " 5e-2 ".
void printPercentage(double percent)
{
    // Written as a negated comparison so that NaN is caught along with zero, negative and
    // vanishing values. None of these, nor infinity, may reach the logarithm and the conversion to
    // int below.
    if (!(percent >= 1e-30) || std::isinf(percent)) {
        ZQ_printf("  0.0 ");
        return;
    }
    const int exponent = static_cast<int>(std::floor(std::log10(percent)));
    const double mantissa = percent / std::pow(10.0, exponent);
    if (percent >= 999)
        ZQ_printf(" %1.0fe+%d ", mantissa, exponent);
    else if (percent >= 100)
        ZQ_printf(" %3.0f  ", percent);
    else if (percent >= 1)
        ZQ_printf(" %4.1f ", percent);
    else
        ZQ_printf(" %1.0fe%d ", mantissa, exponent);
}

void printLineStart(const StepLine& line, const UnitFactors& unit)
{
    ZQ_printf("%4d %s%s", line.cycle, engineering(line.energy * unit.energy, 5).c_str(),
              engineering(line.largestGradient * unit.gradient, 2).c_str());
}

// Torsions and angles are printed as they come, since the unit factors used here cover just
// gradients and lengths.
void printChanges(int level, const StepLine& line, const UnitFactors& unit)
{
    const GeometryChange& change = line.change;
    if (level <= 2) {
        ZQ_printf("%s%10.6f", engineering(change.maxBond * unit.length, 2).c_str(), change.maxTorsion);
        return;
    }
    printShort({line.rmsGradient * unit.gradient, change.maxBond * unit.length, change.rmsBond * unit.length,
                change.maxTorsion});
    if (level > 3)
        printShort({change.maxAngle, change.rmsAngle, change.rmsTorsion, line.largestMove * unit.length});
}

// Prints one cycle and returns the CPU time read at its start. The time shown is the difference
// from the previous call on the same thread; the first call has no predecessor and shows the whole
// reading.
double printCycle(int level, const StepLine& line, const UnitFactors& unit)
{
    thread_local double lastCpuTime = 0;
    // The exchange stores the new reading and yields the old one in a single step. It runs before
    // the level is looked at, so a level 1 line restarts the interval too, though it shows no
    // time.
    const double now = cputime_(), spent = now - std::exchange(lastCpuTime, now);
    printLineStart(line, unit);
    printChanges(level, line, unit);
    if (level < 2) {
        ZQ_printf("  \n");
        return now;
    }

    printCounts(line);
    printShort({line.relativeResidual});
    printPercentage(100 * line.step);
    ZQ_printf("%2d %2d ", line.evaluations, line.lineCode);
    // Letter 0 prints as 'a', 2 as 'c'; values outside 0 to 25 would leave the alphabet.
    if (level > 2)
        ZQ_printf("%c", 'a' + line.letter);
    for (bool passed : line.tests)
        ZQ_printf("%c", passed ? '+' : '-');
    // A zero score becomes a blank, not nothing, which keeps the time column aligned.
    if (line.score != 0)
        ZQ_printf("%1d", line.score);
    else
        ZQ_printf(" ");
    ZQ_printf("  %5.1f\n", spent);
    return now;
}

void printSummary(int level, const StepLine& line, const UnitFactors& unit)
{
    printFirstTitles(" ====", "==========", "", "", "");
    if (level >= 2)
        printSolverTitles(" ====", "==========", "", "");
    ZQ_printf("%s\n", level >= 2 ? "   " : "");

    ZQ_printf("%4d %s %6.1g", line.cycle, engineering(line.energy * unit.energy, 8).c_str(),
              line.largestGradient * unit.gradient);
    // Blanks stand where a cycle line has its distance and torsion changes, which the summary
    // leaves out.
    ZQ_printf("%10s%10s", "", "");
    if (level < 2) {
        ZQ_printf("  \n");
        return;
    }
    printCounts(line);
    ZQ_printf("%10s%7d\n", "", line.evaluations);
}

// The C interface hands over the raw flag word; wrapping it lets RunFlags2 do the decoding.
EnergyUnit unitOf(unsigned runFlags2)
{
    RunFlags2 flags;
    flags.word = runFlags2;
    return flags.energyUnit();
}

} // namespace

// Returns the CPU time for a cycle line and 0 for every other kind. At level 0 it leaves before
// printCycle can touch the stored time, so a later printed cycle also counts the time of the
// silent ones.
double printStepLine(StepLineKind kind, int printLevel, const StepLine& line, EnergyUnit unit)
{
    if (printLevel == 0)
        return 0;
    if (kind == StepLineKind::Cycle)
        return printCycle(printLevel, line, unitFactors(unit));

    if (kind == StepLineKind::Summary)
        printSummary(printLevel, line, unitFactors(unit));
    else
        printHeader(printLevel);
    if (kind == StepLineKind::HeaderAndStart) {
        printLineStart(line, unitFactors(unit));
        ZQ_printf("\n");
    }
    return 0;
}

void printTests(int printLevel, const std::array<TestedValue, 7>& tests, EnergyUnit unit)
{
    if (printLevel < 2)
        return;
    const UnitFactors factors = unitFactors(unit);
    // Matched to the tests by position, so the order here must be that of the array passed in.
    // Each format takes exactly three strings: value, limit and verdict. Test 1c has factor 1 and
    // is shown unconverted.
    const std::pair<const char*, double> lines[] = {
        {"Test 1a : %s <? %s ( dE/E < TOLE       )  %s\n", factors.energy},
        {"Test 1b : %s <? %s ( dX/X < TOLE^(1/2) )  %s\n", factors.length},
        {"Test 1c : %s <? %s (|G|/E < TOLE^(1/3) )  %s\n", 1},
        {"Test 2a : %s <? %s ( Gmax < TOLG       )  %s\n", factors.gradient},
        {"Test 2b : %s <? %s (  |G| < TOLG*0.5   )  %s\n", factors.gradient},
        {"Test 3a : %s <? %s (dXmax < TOLB       )  %s\n", factors.length},
        {"Test 3b : %s <? %s ( <dX> < TOLB*0.05  )  %s\n", factors.length},
    };
    ZQ_printf("\n");
    for (std::size_t t = 0; t < tests.size(); ++t) {
        const auto [format, factor] = lines[t];
        const auto [value, limit] = tests[t];
        // The comparison is strict and uses unconverted numbers: a value equal to its limit fails,
        // and so does NaN.
        ZQ_printf(format, engineering(value * factor, 2).c_str(), engineering(limit * factor, 2).c_str(),
                  value < limit ? " PASSED " : "*FAILED*");
    }
}

// The flag packs two numbers as first * n + second, which the division and remainder separate:
// with n = 30, flag 65 prints as (2 5). From level 2 on, n must not be zero.
void printSolverError(int printLevel, int flag, int n)
{
    if (printLevel >= 1)
        ZQ_printf("  Internal error solving sparse matrix\n");
    if (printLevel >= 2)
        ZQ_printf("    error = %d (%d %d) N=%d\n", flag, flag / n, flag % n, n);
}

void printGradientUnconverged(double largestGradient, double tolerance, EnergyUnit unit)
{
    const double factor = unitFactors(unit).gradient;
    ZQ_printf("\n WARNING: Minimization stopped with the gradient test failed: Gmax %s > TOLG %s\n",
              engineering(largestGradient * factor, 2).c_str(), engineering(tolerance * factor, 2).c_str());
}

// A gradient length, when present, adds a column and also selects printe_ instead of printd_ for
// all numbers. The line is left open; printLineVerdict ends it.
void printLineTrial(const LineTrialLine& line)
{
    const bool curved = line.gradientLength.has_value();
    const auto printNumber = [&](const char* format, double value) {
        (curved ? printe_ : printd_)(format, &value, static_cast<int>(std::strlen(format)));
    };
    ZQ_printf(" ..ls : %2d", line.number);
    printNumber(" %12.4e", line.energyChange);
    printNumber(" %12.3e", line.step);
    printNumber(" g*s= %9.1e", line.slope);
    if (curved)
        printNumber(" |G|= %9.1e", *line.gradientLength);
}

// Completes the line begun by printLineTrial, marking whether slopes (g) or energies (f) decided
// and whether the minimum is bracketed.
void printLineVerdict(int verdict, bool bySlopes, bool bracketed)
{
    ZQ_printf(" [%d]%s%s\n", verdict, bySlopes ? " (g)" : " (f)", bracketed ? " [] " : "");
}

void printInnerIteration(const InnerIterationLine& line)
{
    ZQ_printf(" ..pcg: %2d %12s %12s %12s %4d %2d", line.iteration, engineering(line.model, 4).c_str(),
              engineering(line.relativeResidual, 3).c_str(), engineering(line.residual, 3).c_str(),
              line.nestedIterations, line.nestedCode);
    if (line.krylovWeights) {
        ZQ_printf(" [ ");
        for (double weight : *line.krylovWeights)
            ZQ_printf("%5.1e ", weight);
        ZQ_printf("]");
    }
    ZQ_printf("\n");
}

void printInnerEnd(int code)
{
    // The empty strings repeat the column widths of printInnerIteration, so the end code stands to
    // the right of the numbers above.
    ZQ_printf(" ..pcg: %2s %12s %12s %12s  e = %2d%s\n", "", "", "", "", code, reasonText(code));
}

// Compares stored entries with a full triangle of the scalar matrix. A diagonal block counts 6
// entries, 2 per scalar row, and an off-diagonal block all 9. Ten diagonal and five off-diagonal
// blocks give n = 30 and 105 entries, so 100 * 106 / 465 prints as 22.80.
void printFill(const BlockMatrix& matrix)
{
    const double n = 3.0 * static_cast<double>(matrix.diagonal.size());
    const double entries = 2 * n + 9.0 * static_cast<double>(matrix.offDiagonal.size());
    const double fill = 100 * (entries + 1) / (n * (n + 1) / 2);
    // Capping at 99.99 keeps a nearly full matrix from being rounded up to 100.00. An empty matrix
    // divides by zero, gives infinity and prints as 100.00.
    ZQ_printf(" PCG-hessian filled at %%%.2f\n", fill >= 100 ? 100 : std::min(fill, 99.99));
}

} // namespace zq

// The unnamed pointer after largestMove is neither checked nor read. If allGiven rejects the
// others, nothing is printed and the result is 0.
double tnprstep_(const int* kind, const int* printLevel, const int* cycle, const double* energy,
                 const double* largestGradient, const double* rmsGradient, const double* largestMove,
                 const double*, const double* maxBond, const double* rmsBond, const double* rmsAngle,
                 const double* rmsTorsion, const double* maxTorsion, const double* maxAngle,
                 const int* innerIterations, const int* nestedIterations, const int* innerCode,
                 const double* relativeResidual, const double* step, const int* evaluations,
                 const int* lineCode, const int* test1, const int* test2, const int* test3, const int* test4,
                 const int* test5, const int* test6, const int* score, const int* letter,
                 const unsigned* runFlags2)
{
    if (!allGiven(kind, printLevel, cycle, energy, largestGradient, rmsGradient, largestMove, maxBond,
                  rmsBond, rmsAngle, rmsTorsion, maxTorsion, maxAngle, innerIterations, nestedIterations,
                  innerCode, relativeResidual, step, evaluations, lineCode, test1, test2, test3, test4, test5,
                  test6, score, letter, runFlags2))
        return 0;
    // The change is filled by position as maximum then mean for bond, angle and torsion, an order
    // that differs from the parameter list.
    const StepLine line{
        .cycle = *cycle,
        .energy = *energy,
        .largestGradient = *largestGradient,
        .rmsGradient = *rmsGradient,
        .innerIterations = *innerIterations,
        .nestedIterations = *nestedIterations,
        .innerCode = *innerCode,
        .evaluations = *evaluations,
        .largestMove = *largestMove,
        .change = {*maxBond, *rmsBond, *maxAngle, *rmsAngle, *maxTorsion, *rmsTorsion},
        .relativeResidual = *relativeResidual,
        .step = *step,
        .lineCode = *lineCode,
        .tests = {*test1 != 0, *test2 != 0, *test3 != 0, *test4 != 0, *test5 != 0, *test6 != 0},
        .score = *score,
        .letter = *letter};
    return printStepLine(StepLineKind{*kind}, *printLevel, line, unitOf(*runFlags2));
}

void reporttests_(const int* printLevel, const double* v1a, const double* l1a, const double* v1b,
                  const double* l1b, const double* v1c, const double* l1c, const double* v2a,
                  const double* l2a, const double* v2b, const double* l2b, const double* v3a,
                  const double* l3a, const double* v3b, const double* l3b, const unsigned* runFlags2)
{
    if (!allGiven(printLevel, v1a, l1a, v1b, l1b, v1c, l1c, v2a, l2a, v2b, l2b, v3a, l3a, v3b, l3b,
                  runFlags2))
        return;
    // Pairs each value with its limit in the order 1a to 3b, on which the table in printTests
    // relies.
    printTests(
        *printLevel,
        {{{*v1a, *l1a}, {*v1b, *l1b}, {*v1c, *l1c}, {*v2a, *l2a}, {*v2b, *l2b}, {*v3a, *l3a}, {*v3b, *l3b}}},
        unitOf(*runFlags2));
}

namespace zq {

} // namespace zq
