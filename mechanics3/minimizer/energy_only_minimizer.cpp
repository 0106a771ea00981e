// Minimizes a function of which only values are known; its derivatives are finite differences.

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/keywords/settings.hpp"
#include "mechanics3/minimizer/dense_descent.hpp"
#include "mechanics3/minimizer/dense_report.hpp"

#include <zqmin/minimizers.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zq {
namespace {

class EnergyOnlyRun : DenseDescent {
public:
    EnergyOnlyRun(const DenseDescent& descent, energyFn function, double stepFactor, void* user)
        : DenseDescent(descent), fdStep(n), flags(n, BoundFlag::Free),
          olderX(previousX), context{user, fdStep.data(), function}, evaluator{calcEGHwrap,
                                                                               lineSettings.data(), &context}
    {
        for (int j = 0; j < n; ++j)
            fdStep[j] = bounds[j].step * stepFactor;
    }

    Status run()
    {
        constexpr double negligibleGradient = 1e-11;
        const double unit = printLevel > 0 ? unitFactors(firstMoleculeEnergyUnit()).energy : 1;
        start();
        if (printLevel > 0)
            printEnergyOnlyStart(*this, unit);
        if (isFinite() && gradientNorm < negligibleGradient) {
            if (printLevel > 0)
                printEnergyOnlyEarlyExit(*this, negligibleGradient);
            return Status::Ok;
        }

        return repeat([&] {
            step();
            renewModel();
            const bool converged = isFinite() && judge() && confirmCurvature();
            if (printLevel > 0)
                printEnergyOnlyIteration(*this, unit, flags, converged);
            return converged;
        });
    }

private:
    void start()
    {
        if (mode == DenseMode::FreshHessian) {
            energy = evaluator(request::fullHessian, x, G, H.data(), p);
            updateMarker = 'E';
        } else {
            energy = evaluator(request::forwardGradient, x, G, nullptr, p);
            updateMarker = 'D';
            if (isFinite() && normSquared(G) > 0)
                calibrate();
        }
        weighGradient(flags);
    }

    /// Central differences straight downhill give a first curvature, and check the forward gradient.
    void calibrate()
    {
        assign(p, G, -1 / (norm(G) + 1e-20));
        const double expectedSlope = dot(p, G);
        double slope = 0, bend = 0;
        evaluator(request::alongDirection, x, {&slope, 1}, &bend, p);
        if (bend * bend > 1e-16)
            scale(H, bend > 0 ? bend : 0.5);

        const double ratio = slope / expectedSlope;
        if (ratio < 0.9 || ratio > 1.1) {
            printBadGradients(*this, slope, expectedSlope);
            gradientRequest = request::centralGradient;
        }
        scale(G, ratio);
    }

    void step()
    {
        newtonSteps = chooseDirection(newtonSteps < 4) ? newtonSteps + 1 : 0;
        StepRange range = modDir();
        if (std::ranges::count(flags, BoundFlag::Blocked) > 0 && iteration % 5 != 0) {
            directFreeParameters();
            range = modDir();
        }
        olderX = previousX;
        searchLine(evaluator, range, 0.75, 7);
        for (int j = 0; j < n; ++j)
            x[j] = std::min(bounds[j].upper, std::max(bounds[j].lower, x[j]));
    }

    /// Holds the parameters that the direction would push through their bounds, and fits the step to the box.
    StepRange modDir()
    {
        StepRange range;
        double leastTellingStep = std::numeric_limits<double>::infinity();
        resolution() = 0;
        for (int j = 0; j < n; ++j) {
            const double margin = 0.1 * fdStep[j];
            const bool blocked =
                p[j] > 0 ? x[j] + margin >= bounds[j].upper : x[j] - margin <= bounds[j].lower;
            flags[j] = p[j] == 0 ? BoundFlag::Still : blocked ? BoundFlag::Blocked : BoundFlag::Free;
            if (flags[j] != BoundFlag::Free) {
                p[j] = 0;
                continue;
            }
            range.confine(bounds[j], x[j], p[j]);
            leastTellingStep = std::min(leastTellingStep, leastTellingMove(j) / std::abs(p[j]));
            if (square(p[j]) > 1e-10 * bounds[j].step)
                resolution() = std::max(resolution(), bounds[j].step / std::abs(p[j]) / 3);
        }
        if (range.low == 0 && std::isfinite(leastTellingStep))
            range.low = std::min(leastTellingStep, range.high);

        if (alpha > range.high)
            alpha = range.high - 0.01 * (range.low + range.high);
        if (range.low > alpha)
            alpha = range.low + std::min(0.01 * (range.high + range.low), widestPadding * range.low);
        return range;
    }

    /// A step shorter than the differencing step tells little, so steps are kept at least that long. But
    /// a run is settled only once it moves less than 0.6 of each characteristic step, and with a
    /// differencing step near that or longer such a floor would throw every step past the minimum and never
    /// let the run settle: the floor is then half a settled move.
    double leastTellingMove(int j) const { return std::min(fdStep[j], 0.5 * settledMove(j)); }

    double settledMove(int j) const { return 0.6 * bounds[j].step; }

    void directFreeParameters()
    {
        std::vector<int> free;
        for (int j = 0; j < n; ++j)
            if (flags[j] == BoundFlag::Free)
                free.push_back(j);
        if (solveNewton(free))
            return;
        directionMarker = 'N';
        for (int j : free)
            p[j] = -G[j] / norm(G);
    }

    void renewModel()
    {
        energy = evaluator(gradientRequest, x, G, nullptr, p);
        weighGradient(flags);
        if (mode == DenseMode::FreshHessian)
            energy = evaluator(request::fullHessian, x, G, H.data(), p);
        else
            correctModel();
    }

    /// Moves are measured in units of 0.6 of each parameter's characteristic step.
    bool judge()
    {
        double largestMove = 0, moves = 0, recentMoves = 0, expectedMoves = 0, tolerableDrop = 0;
        bool convex = true;
        for (int j = 0; j < n; ++j) {
            const double unit = 0.6 * bounds[j].step;
            const double move = std::abs(x[j] - previousX[j]) / unit;
            largestMove = std::max(largestMove, move);
            moves += square(move);
            recentMoves += square(std::max(move, std::abs(x[j] - olderX[j]) / unit));
            tolerableDrop += std::max(curvature(j), 0.0) * square(unit);
            if (flags[j] == BoundFlag::Free) {
                convex = convex && curvature(j) > 0;
                expectedMoves += square(G[j] / curvature(j) / unit);
            }
        }
        const bool settled = largestMove < 1;
        const double drop = previousEnergy - energy;
        tests = {{settled, moves < 0.5 && recentMoves < 0.5, convex, convex && expectedMoves < 1,
                  drop >= 0 && drop <= tolerableDrop}};

        if (tests.passed() == 5)
            score += 6;
        else
            score = tests.passed() >= 3 && settled && convex ? score + 2 : 0;
        return score >= 6;
    }

    /// The tests trust the model's curvatures, which a few updates from a badly scaled start may leave far
    /// too steep along a shallow parameter: the gradient there then seems to promise no move. Central
    /// differences measure each free parameter's gradient and curvature; if those still promise a move, the
    /// model takes the measured curvatures and the run goes on.
    ///
    /// A value that is itself the end of an unfinished computation (a minimization that stopped at its cycle
    /// limit, say) drifts from one call to the next, and its differences then promise moves that are not
    /// there. So a promised move is believed only if differences over twice the step promise much the same:
    /// on a smooth function the two agree to the order of the step squared, while drift between the values
    /// weighs four times as much in the curvature over the short step as over the long one.
    bool confirmCurvature()
    {
        if (mode == DenseMode::FreshHessian)
            return true;
        const Measured measured = measure();
        if (!measured.finite() || measured.promisesNoMove(*this))
            return true;
        for (double& step : fdStep)
            step *= 2;
        const Measured wider = measure();
        for (double& step : fdStep)
            step /= 2;
        if (!wider.finite() || !measured.agreesWith(wider, flags))
            return true;

        std::ranges::fill(H, 0);
        for (int j = 0; j < n; ++j)
            H[j * n + j] = measured.bends[j] > 0 ? measured.bends[j] : std::max(curvature(j), 1.0);
        distrustForwardDifferences(measured.gradient);
        G = measured.gradient;
        weighGradient(flags);
        score = 0;
        newtonSteps = 0;
        return false;
    }

    /// Forward differences are off by half the differencing step times the curvature, and their zero lies
    /// that far from the minimum. Where they promised a settled run and central differences refuted it,
    /// the bias is as large as the settled move, and central differences serve from then on.
    void distrustForwardDifferences(ConstVector central)
    {
        if (gradientRequest == request::centralGradient)
            return;
        std::vector<double> downhill(n);
        assign(downhill, central, -1 / (norm(central) + 1e-20));
        const double slope = dot(downhill, central), expectedSlope = dot(downhill, G);
        if (std::abs(slope - expectedSlope) <= 0.1 * std::abs(slope))
            return;
        printBadGradients(*this, slope, expectedSlope);
        gradientRequest = request::centralGradient;
    }

    /// Central differences of the free parameters at x.
    struct Measured {
        std::vector<double> gradient, bends;

        bool finite() const { return std::isfinite(normSquared(gradient) + normSquared(bends)); }

        /// Whether the measured slopes and curvatures leave every free parameter within its settled move.
        bool promisesNoMove(const EnergyOnlyRun& run) const
        {
            bool settled = true;
            double expectedMoves = 0;
            for (int j = 0; j < run.n; ++j) {
                if (run.flags[j] != BoundFlag::Free)
                    continue;
                const double move = std::abs(gradient[j] / bends[j]) / (0.6 * run.bounds[j].step);
                settled = settled && bends[j] > 0 && move <= 1;
                expectedMoves += square(move);
            }
            return settled && expectedMoves < 1;
        }

        /// Whether two measurements over different steps tell the same slope and curvature, to a quarter of
        /// the larger of each.
        bool agreesWith(const Measured& other, std::span<const BoundFlag> flags) const
        {
            constexpr double share = 0.25;
            const auto near = [](double a, double b) {
                return std::abs(a - b) <= share * std::max(std::abs(a), std::abs(b));
            };
            for (std::size_t j = 0; j < flags.size(); ++j)
                if (flags[j] == BoundFlag::Free &&
                    !(near(gradient[j], other.gradient[j]) && near(bends[j], other.bends[j])))
                    return false;
            return true;
        }
    };

    Measured measure()
    {
        Measured measured{std::vector<double>(n), std::vector<double>(n)};
        evaluator(request::centralGradient, x, measured.gradient, measured.bends.data(), p);
        return measured;
    }

    std::vector<double> fdStep;
    std::vector<BoundFlag> flags;
    std::vector<double> olderX; ///< the point before `previousX`
    EvalContext context;
    BoundEvaluator evaluator;
    int gradientRequest = request::forwardGradient;
    int newtonSteps = 0; ///< in a row; every fifth step is steepest descent
};

} // namespace
} // namespace zq

int doEonlyMin(int mode, int n, double* x, const paramBounds* bounds, int printLevel, energyFn fn,
               double stepFactor, void* user)
{
    using namespace zq;
    return guarded([&] {
        if (!checkParameterCount(n) || !x || !bounds || !fn)
            return Status::Failed;
        return EnergyOnlyRun({mode, vectorAt(x, n), bounds, printLevel}, fn, stepFactor, user).run();
    });
}
