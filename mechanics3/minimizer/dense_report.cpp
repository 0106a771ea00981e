/*
 * Writes the progress of a minimization as a table, reading the run without changing it. A start
 * function prints the headings and row F0, and an iteration function then adds one row, so it has
 * to be called after the step, the model update and the convergence tests have set their fields.
 * Higher print levels add the gradient, the diagonal of H and, for the energy-only run, the
 * direction and the full H.
 */
#include "mechanics3/minimizer/dense_report.hpp"

#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/output.hpp"

namespace zq {
namespace {

/// Prints every `stride`-th of the values.
void printNumbers(ConstVector values, std::size_t stride = 1)
{
    for (std::size_t j = 0; j < values.size(); j += stride)
        ZQ_printf("%9s", engineering(values[j], 1).c_str());
}

void printModel(const DenseDescent& run)
{
    ZQ_printf("%64sG = [", "");
    printNumbers(run.G);
    ZQ_printf(" ]\n");
    ZQ_printf("%64sHd= [", "");
    // A stride of n + 1 walks the diagonal of H: for n = 3 it prints elements 0, 4 and 8.
    printNumbers(run.H, run.n + 1);
    ZQ_printf(" ]\n");
}

void printFullHessian(const DenseDescent& run, const char* opening)
{
    for (int i = 0; i < run.n; ++i) {
        // The opening must be 12 characters wide, like the padding of the later rows, or the
        // columns do not line up.
        ZQ_printf("%s", i == 0 ? opening : "          | ");
        for (int j = 0; j < run.n; ++j)
            ZQ_printf(" %9s ", engineering(run.H[i * run.n + j], 1).c_str());
        ZQ_printf(" ]\n");
    }
    ZQ_printf("\n");
}

void printParameters(const DenseDescent& run)
{
    for (double value : run.x)
        ZQ_printf("%8.3f ", value);
    // Closes the parenthesis that the caller has opened.
    ZQ_printf(") %c", run.updateMarker);
}

void printTests(const DenseDescent& run)
{
    const DenseTests& tests = run.tests;
    // A failed test leaves its place blank, so passing the first and third alone prints [1 3  ].
    ZQ_printf(" %9.3g %9.3g [%c%c%c%c%c]", run.stepLength(), run.gradientNorm, tests.mark(0), tests.mark(1),
              tests.mark(2), tests.mark(3), tests.mark(4));
    if (run.score > 0)
        ZQ_printf("%2d", run.score);
    else
        ZQ_printf(" %1s", " ");
}

} // namespace

void printEnergyOnlyStart(const DenseDescent& run, double unit)
{
    ZQ_printf("Iteration: F%-3s = %12s %9s %9s [%5s]    <%2s>  (%s)\n", "xxx", "Score", "delx", "gnorm",
              "tests", "L", "values...");
    // Only the energy is multiplied by unit; the gradient norm stays in the units of the run. The
    // dashes stand where later rows count line search evaluations.
    ZQ_printf("Start    : F%-3d = %12s %9s %9.3g  %5s      %2s   (", 0,
              engineering(run.energy * unit, 4).c_str(), " ", run.gradientNorm, ".....", "--");
    printParameters(run);
    ZQ_printf("\n");
    if (run.printLevel >= 2)
        printModel(run);
    if (run.printLevel >= 3)
        printFullHessian(run, " Full H = [ ");
}

void printEnergyOnlyIteration(const DenseDescent& run, double unit, std::span<const BoundFlag> flags,
                              bool converged)
{
    // The counter rises only after the iteration has returned, so the first step is printed as F1.
    ZQ_printf("Iteration: F%-3d = %12s", run.iteration + 1, engineering(run.energy * unit, 4).c_str());
    printTests(run);
    ZQ_printf(" %c<%2d>", run.directionMarker, run.line.evaluations);
    // These four codes leave their two columns blank; any other code is printed there, so 3
    // appears as " 3(".
    if (const int code = run.line.code; code == 1 || code == 2 || code == 7 || code == 8)
        ZQ_printf("  (");
    else
        ZQ_printf("%2d(", code);
    // A star marks a parameter that the last direction did not move, whether blocked at a bound or
    // still. The flags must therefore hold n entries.
    for (int j = 0; j < run.n; ++j)
        ZQ_printf("%8.3f%s", run.x[j], flags[j] == BoundFlag::Free ? " " : "*");
    ZQ_printf(") %c", run.updateMarker);
    // The total counts line search evaluations only, not those spent on finite differences.
    if (converged)
        ZQ_printf(" mxs = %d", run.totalTrials);
    ZQ_printf("\n");

    if (run.printLevel >= 2) {
        printModel(run);
        ZQ_printf("%64sP = [", "");
        printNumbers(run.p);
        ZQ_printf(" ]\n");
    }
    if (run.printLevel >= 3 && converged)
        printFullHessian(run, " Full H ~=[ ");
}

void printGradientRunStart(const DenseDescent& run, double unit)
{
    ZQ_printf("Iteration: F%-3s = %12s %9s %9s [%5s]   <%2s>  (%s)\n", "xxx", "Score", "delx", "gnorm",
              "tests", "L", "values...");
    ZQ_printf("Start    : F%-3d = %12.8g %9s %9.3g  %5s     %2s   (", 0, run.energy * unit, " ",
              run.gradientNorm, ".....", "--");
    printParameters(run);
    ZQ_printf("\n");
}

void printGradientRunIteration(const DenseDescent& run, double unit, bool converged)
{
    ZQ_printf("Iteration: F%-3d = %12.6g", run.iteration + 1, run.energy * unit);
    printTests(run);
    ZQ_printf(" <%2d>%c (", run.line.evaluations, run.directionMarker);
    printParameters(run);
    // A converged row gets two newlines, which leaves an empty line after it.
    if (converged)
        ZQ_printf(" mxs = %d\n", run.totalTrials);
    ZQ_printf("\n");

    if (run.printLevel >= 2) {
        ZQ_printf(" %60s G = [ ", "");
        printNumbers(run.G);
        ZQ_printf("]\n");
        ZQ_printf(" %60s Hd= [ ", "");
        printNumbers(run.H, run.n + 1);
        ZQ_printf("]\n");
    }
}

void printBadGradients(const DenseDescent& run, double slope, double expectedSlope)
{
    ZQ_printf("Bad gradients detected, turning on 3-FD method\n");
    if (run.printLevel >= 2)
        ZQ_printf("   (LineG %f != %f (P*G)\n", slope, expectedSlope);
}

void printEnergyOnlyEarlyExit(const DenseDescent& run, double negligible)
{
    ZQ_printf("exiting early G=%g << %g\n", run.gradientNorm, negligible);
}

void printGradientRunEarlyExit(const DenseDescent& run, double negligible)
{
    ZQ_printf("exiting early G=%f << %f\n", run.gradientNorm, negligible);
}

} // namespace zq
