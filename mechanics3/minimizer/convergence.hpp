// When a minimization is over. Three tests look at the energy, the gradient and the geometry; passing
// them earns points, failing them loses all, and four points end the run. Two tests earn a point only late
// in a run or when the gradient has stalled, and only when the gradient's test is one of the two.
#pragma once

#include "mechanics3/minimizer/geometry_change.hpp"
#include "mechanics3/minimizer/vector_algebra.hpp"

namespace zq {

struct Tolerances {
    double energy = 0;   ///< TOLE, relative
    double gradient = 0; ///< TOLG, kcal/mol/A
    double geometry = 0; ///< TOLB, A
};

/// The size of a vector of x, y, z triples.
struct VectorSize {
    double length = 0;
    double largest = 0, rms = 0; ///< of its triples
    double rmsComponent = 0;
};

VectorSize sizeOf(ConstVector v);

/// What one cycle achieved.
struct Progress {
    double energyDrop = 0;
    VectorSize position, gradient;
    double largestMove = 0; ///< A, of any atom
    double moveMeasure = 0; ///< the step times the squared length of the direction
    GeometryChange change;
};

/// The bounds of the single tests.
struct Thresholds {
    double energyDrop = 0, move = 0, gradientNorm = 0; ///< the three parts of the energy test, all relative
    double largestGradient = 0, rmsGradient = 0;
    double largestDistance = 0, rmsDistance = 0;
};

/// A noisy energy loosens the bounds on the drop in energy and on the atoms' gradients.
Thresholds thresholdsFor(Tolerances tolerances, bool noisyEnergy);

struct TestMarks {
    bool energy = false;
    bool largestGradient = false, rmsGradient = false;
    bool largestDistance = false, rmsDistance = false;

    bool gradient() const { return largestGradient && rmsGradient; }
    bool geometry() const { return largestDistance && rmsDistance; }
};

class ConvergenceTest {
public:
    ConvergenceTest(const Thresholds& thresholds, int variableCount, const VectorSize& startGradient);

    /// Scores the cycle that ended at `energy` with the line search's `code`.
    TestMarks judge(int cycle, double energy, const Progress& progress, int code);

    int score() const { return points; }
    bool isMet() const { return points >= 4; }
    const Thresholds& thresholds() const { return bounds; }

private:
    TestMarks mark(double energy, const Progress& progress, int code) const;

    Thresholds bounds;
    int lateCycle; ///< from here on two tests of the three are enough
    VectorSize previousGradient;
    int points = 0;
};

} // namespace zq
