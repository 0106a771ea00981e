// What the two minimizers of a few bounded parameters share: a quasi-Newton model of the function, the
// choice of a direction from it, and the search along that direction.
#pragma once

#include "mechanics3/minimizer/hessian_update.hpp"
#include "mechanics3/minimizer/line_search.hpp"
#include "mechanics3/minimizer/vector_algebra.hpp"

#include <zqmin/minimizers.h>
#include <zqmin/records/status.hpp>

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace zq {

/// The slots of `DenseDescent::lineSettings`, the block that the energy-only minimizer hands its energy
/// function and that the line search reads its noise from.
namespace lineSetting {
constexpr std::size_t noise = noiseSetting; ///< negative: none
constexpr std::size_t decreaseShare = 1;    ///< the least share of the promised decrease
constexpr std::size_t resolution = 2;       ///< of steps along the direction
} // namespace lineSetting

/// Far more than a well-behaved function needs, even by steepest descent.
constexpr int denseIterationLimit = 20000;

/// A first step raised to the least useful one goes past it by a share of the step range, but by no more
/// than this many times that least step: with bounds of 1e30 the share alone would leap to 1e32.
constexpr double widestPadding = 10;

/// What keeps a parameter from moving along the current direction.
enum class BoundFlag { Free, Blocked, Still };

/// The steps along a direction that keep the parameters in their box.
struct StepRange {
    double low = 0, high = 1e51;

    /// Narrows the range to the bounds of a parameter at `x` that moves at the rate `p`, which is not 0.
    void confine(const paramBounds& bounds, double x, double p);
};

/// The five convergence tests of an iteration.
struct DenseTests : std::array<bool, 5> {
    int passed() const;
    /// The number of a test that passed, else a blank.
    char mark(int test) const { return (*this)[test] ? static_cast<char>('1' + test) : ' '; }
};

struct DenseDescent {
    DenseDescent(int modeNumber, Vector parameters, const paramBounds* box, int level);

    /// A Newton step if allowed and downhill, else steepest descent. Answers whether it is a Newton step.
    bool chooseDirection(bool newtonAllowed);
    /// Solves the Newton equations of some parameters, holding the others. False if they are singular.
    bool solveNewton(std::span<const int> parameters);
    /// Searches from the step `alpha` within `range`, and moves x.
    void searchLine(const BoundEvaluator& evaluator, StepRange range, double curvatureTol, int maxEvals);
    /// Sets `gradientNorm` over the free parameters; with no flags every parameter is free.
    void weighGradient(std::span<const BoundFlag> flags = {});
    /// Corrects H for the step just taken, once G is the gradient at its end.
    void correctModel();
    bool isFinite() const;

    /// Repeats `iterateOnce` until it answers that the run has converged. A line search that fails may leave
    /// x above where it began, on a plateau whose zero gradient then passes for a minimum: a run that ends
    /// higher than it started has not converged, and goes back to its start.
    template <class Iteration>
    Status repeat(Iteration iterateOnce)
    {
        const double startEnergy = energy;
        const std::vector<double> start(x.begin(), x.end());
        const Status status = iterate(iterateOnce);
        if (status == Status::Failed || !(energy > startEnergy))
            return status;
        assign(x, start);
        energy = startEnergy;
        return Status::NotConverged;
    }

    template <class Iteration>
    Status iterate(Iteration iterateOnce)
    {
        for (; isFinite() && iteration < denseIterationLimit; ++iteration)
            if (normSquared(G) == 0 || iterateOnce())
                return Status::Ok;
        return isFinite() ? Status::NotConverged : Status::Failed;
    }

    double curvature(int j) const { return H[j * n + j]; }
    double noise() const { return lineSettings[lineSetting::noise]; }
    double decreaseShare() const { return lineSettings[lineSetting::decreaseShare]; }
    double& resolution() { return lineSettings[lineSetting::resolution]; }
    double stepLength() const { return line.step * norm(p); }

    const DenseMode mode;
    const int n;
    const Vector x;
    const std::span<const paramBounds> bounds;
    const int printLevel;

    double energy = 0, previousEnergy = 0;
    std::vector<double> G, previousG, H, p, previousX;
    double alpha = 1;
    std::array<double, 3> lineSettings{-4.0, 1e-10, 0.001};
    LineResult line;

    int iteration = 0, score = 0, totalTrials = 0;
    double gradientNorm = 0; ///< weighted by `gradScale`
    char directionMarker = ' ', updateMarker = ' ';
    DenseTests tests{};

private:
    void descendSteeply();
};

} // namespace zq
