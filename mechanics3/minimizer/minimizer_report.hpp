// The printed table of a minimization: one line for each cycle, and the tests at the end.
#pragma once

#include "mechanics3/minimizer/geometry_change.hpp"

#include <zqmin/export.h>
#include <zqmin/records/energy_unit.hpp>

#include <array>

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

/// The same two by reference; `runFlags2` gives the unit.
ZQ_API double tnprstep_(const int* kind, const int* printLevel, const int* cycle, const double* energy,
                        const double* largestGradient, const double* rmsGradient, const double* largestMove,
                        const double* unused, const double* maxBond, const double* rmsBond,
                        const double* rmsAngle, const double* rmsTorsion, const double* maxTorsion,
                        const double* maxAngle, const int* innerIterations, const int* nestedIterations,
                        const int* innerCode, const double* relativeResidual, const double* step,
                        const int* evaluations, const int* lineCode, const int* test1, const int* test2,
                        const int* test3, const int* test4, const int* test5, const int* test6,
                        const int* score, const int* letter, const unsigned* runFlags2);
ZQ_API void reporttests_(const int* printLevel, const double* v1a, const double* l1a, const double* v1b,
                         const double* l1b, const double* v1c, const double* l1c, const double* v2a,
                         const double* l2a, const double* v2b, const double* l2b, const double* v3a,
                         const double* l3a, const double* v3b, const double* l3b, const unsigned* runFlags2);

} // namespace zq
