/*
 * Decides after each cycle whether a minimization has converged. sizeOf measures the vectors,
 * thresholdsFor turns three tolerances into the bounds, and judge holds a cycle's progress against
 * them through mark and keeps a running score. The score and the last gradient carry over between
 * calls, so judge must see each cycle once, in order.
 */
#include "mechanics3/minimizer/convergence.hpp"

#include "mechanics3/minimizer/line_search.hpp"
#include "mechanics3/minimizer/vector_passes.hpp"

#include <algorithm>
#include <cmath>

namespace zq {

VectorSize sizeOf(ConstVector v)
{
    if (v.empty())
        return {};
    const double length = std::sqrt(pairedDot(v, v));
    const auto triples = static_cast<double>(std::max<std::size_t>(v.size() / 3, 1));
    return {.length = length,
            .largest = std::sqrt(largestTripleSquared(v)),
            .rms = length / std::sqrt(triples),
            .rmsComponent = length / std::sqrt(static_cast<double>(v.size()))};
}

Thresholds thresholdsFor(Tolerances tolerances, bool noisyEnergy)
{
    const double gradient = noisyEnergy ? std::max(0.005, tolerances.gradient) : tolerances.gradient;
    // Both roots take the energy tolerance as given, so noise does not loosen them: 1e-6 gives
    // 0.001 for move and about 0.01 for gradientNorm.
    return {.energyDrop = noisyEnergy ? std::max(1e-5, tolerances.energy) : tolerances.energy,
            .move = std::sqrt(tolerances.energy),
            .gradientNorm = std::pow(tolerances.energy, 0.33333),
            .largestGradient = gradient,
            .rmsGradient = 0.5 * gradient,
            .largestDistance = tolerances.geometry,
            .rmsDistance = 0.05 * tolerances.geometry};
}

ConvergenceTest::ConvergenceTest(const Thresholds& thresholds, int variableCount,
                                 const VectorSize& startGradient)
    : bounds(thresholds), lateCycle(variableCount / 2), previousGradient(startGradient)
{
}

TestMarks ConvergenceTest::mark(double energy, const Progress& progress, int code) const
{
    // The added 1 keeps the bounds from vanishing near zero energy; at -99 a relative bound of
    // 1e-6 allows a drop of 1e-4.
    const double energyScale = std::abs(energy) + 1;
    // A stuck line search fails both geometry tests, however small the change, so its cycle passes
    // at most two of three.
    const bool moved = !lineCode::isStuck(code);
    return {.energy = progress.energyDrop < bounds.energyDrop * energyScale &&
                      (progress.energyDrop >= 0 || code < 0) &&
                      progress.moveMeasure < bounds.move * (progress.position.rmsComponent + 1) &&
                      progress.gradient.rmsComponent < bounds.gradientNorm * energyScale,
            .largestGradient = progress.gradient.largest < bounds.largestGradient,
            .rmsGradient = progress.gradient.rms < bounds.rmsGradient,
            .largestDistance = moved && progress.change.maxBond < bounds.largestDistance,
            .rmsDistance = moved && progress.change.rmsBond < bounds.rmsDistance};
}

TestMarks ConvergenceTest::judge(int cycle, double energy, const Progress& progress, int code)
{
    const VectorSize& gradient = progress.gradient;
    const double tolerance = bounds.largestGradient;
    // Must be read before previousGradient is replaced. A growing gradient counts as stalled too;
    // at a tolerance of 0.1, so does a fall below 0.005 in both measures.
    const bool stalled = previousGradient.largest - gradient.largest < 0.05 * tolerance &&
                         previousGradient.rms - gradient.rms < 0.05 * tolerance;
    previousGradient = gradient;

    TestMarks marks = mark(energy, progress, code);
    const int passed = marks.energy + marks.gradient() + marks.geometry();
    const int award = (stalled && cycle > 5 ? 2 : 1) + (gradient.rmsComponent < 2e-5 * tolerance ? 2 : 0);
    if (gradient.largest < 2e-4 * tolerance) {
        marks.energy = true;
        // This adds at least six points, so isMet holds at once.
        points += 5 + award;
    } else if (passed == 3) {
        // From zero, an award of 1 takes four such cycles, an award of 2 only two.
        points += award;
    } else if (!lineCode::isStuck(code)) {
        // Two tests of three may end a late run only when the gradient's is one of them: a run whose gradient
        // is still far from the tolerance has slowed down, not arrived. A run whose gradient no longer falls
        // may end within ten times the tolerance, marked and warned of, with the status callers rely on.
        constexpr double nearTolerance = 10;
        const bool gradientNear = marks.gradient() || gradient.largest < nearTolerance * tolerance;
        const bool mayEnd = (cycle >= lateCycle && marks.gradient()) || (stalled && gradientNear);
        // A cycle that earns nothing here clears the whole score, while a stuck search skips this
        // branch and keeps its points.
        points = passed == 2 && mayEnd ? points + 1 : 0;
    }
    return marks;
}

} // namespace zq
