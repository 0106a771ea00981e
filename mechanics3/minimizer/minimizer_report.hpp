// The printed table of a minimization: one line for each cycle, and the tests at the end. At the higher
// print levels, also a line for each trial of a line search and each iteration of the inner loop.
#pragma once

#include "mechanics3/hessian/sparse_pattern.hpp"
#include "mechanics3/minimizer/geometry_change.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/energy_unit.hpp>

#include <array>
#include <optional>
#include <vector>

namespace zq {

enum class StepLineKind { Cycle, HeaderAndStart, Summary, Header };

/// In the engine's units. A start or summary line shows only the first few.
struct StepLine {
    int cycle = 0;
    double energy = 0;
    double largestGradient = 0, rmsGradient = 0;
    int innerIterations = 0, nestedIterations = 0;
    int innerCode = 0; ///< in a summary, the status
    int evaluations = 0;

    double largestMove = 0;
    GeometryChange change;
    double relativeResidual = 0;
    double step = 0;
    int lineCode = 0;
    std::array<bool, 6> tests{};
    int score = 0;
    int letter = 0; ///< from 0 for 'a'
};

/// The print level chooses the columns. A cycle's line answers the CPU time, the others 0.
double printStepLine(StepLineKind kind, int printLevel, const StepLine& line, EnergyUnit unit);

struct TestedValue {
    double value = 0, limit = 0;
};

/// From print level 2: the three parts of the energy test, then two each for gradient and geometry.
void printTests(int printLevel, const std::array<TestedValue, 7>& tests, EnergyUnit unit);
/// Reports a flag of the solver's symbolic stage other than a lack of storage, for a matrix of order n.
void printSolverError(int printLevel, int flag, int n);
/// Says that a run ended short of the gradient tolerance, whatever its status.
void printGradientUnconverged(double largestGradient, double tolerance, EnergyUnit unit);

/// A trial of a line search; number 0 is its start. A curved search also shows the gradient's length.
struct LineTrialLine {
    int number = 0;
    double energyChange = 0, step = 0;
    double slope = 0; ///< scaled by the direction's length and size
    std::optional<double>
        gradientLength; ///< on a curved path only, whose numbers are printed in another form
};

/// Leaves the line open for the verdict.
void printLineTrial(const LineTrialLine& line);
void printLineVerdict(int verdict, bool bySlopes, bool bracketed);

struct InnerIterationLine {
    int iteration = 0;
    double model = 0, relativeResidual = 0, residual = 0;
    int nestedIterations = 0, nestedCode = 0;
    std::optional<std::vector<double>> krylovWeights; ///< each times its direction's scale
};

void printInnerIteration(const InnerIterationLine& line);
/// The inner loop's end and why.
void printInnerEnd(int code);

/// How much of the upper triangle the preconditioner's pattern fills, in per cent.
void printFill(const BlockMatrix& matrix);

/// The same two by reference; `runFlags2` gives the unit.
using ::reporttests_;
using ::tnprstep_;

} // namespace zq
