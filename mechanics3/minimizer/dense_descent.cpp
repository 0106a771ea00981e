/*
 * Keeps a quadratic model of a function of a few bounded parameters and steps downhill from it. An
 * iteration picks a direction p, by the Newton equations or by steepest descent, searches along it
 * within the box, and then corrects H from the changes in x and G. The search has to come before
 * the correction, since it stores the old point and gradient that the correction subtracts.
 */
#include "mechanics3/minimizer/dense_descent.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/lapack.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zq {

void StepRange::confine(const paramBounds& bounds, double x, double p)
{
    // A negative p swaps which bound caps the step. At x = 2 in a box from 0 to 10 with p = -4,
    // toLower is 0.5 and toUpper is -2, so high drops to 0.5 and low stays 0.
    const double toLower = (bounds.lower - x) / p, toUpper = (bounds.upper - x) / p;
    low = std::max(low, p > 0 ? toLower : toUpper);
    high = std::min(high, p > 0 ? toUpper : toLower);
}

int DenseTests::passed() const
{
    return static_cast<int>(std::count(begin(), end(), true));
}

DenseDescent::DenseDescent(int modeNumber, Vector parameters, const paramBounds* box, int level)
    : mode{modeNumber}, n(static_cast<int>(parameters.size())), x(parameters), bounds(box, x.size()),
      printLevel(level), G(n), previousG(n), H(x.size() * x.size()), p(n, 1.0), previousX(x.begin(), x.end())
{
    for (int j = 0; j < n; ++j)
        H[j * n + j] = 1;
}

bool DenseDescent::isFinite() const
{
    return std::isfinite(energy) && std::isfinite(normSquared(G));
}

bool DenseDescent::solveNewton(std::span<const int> parameters)
{
    // The solver overwrites both arrays, hence the copies. It reads columns where these are rows,
    // which is the same thing as long as H is symmetric.
    std::vector<double> matrix, step;
    for (int i : parameters) {
        step.push_back(-G[i]);
        for (int j : parameters)
            matrix.push_back(H[i * n + j]);
    }
    const int order = static_cast<int>(parameters.size()), one = 1;
    std::vector<int> pivots(order);
    int info = 0;
    if (order > 0)
        dgesv_(&order, &one, matrix.data(), &order, pivots.data(), step.data(), &order, &info);

    // p is filled even when the solve fails, so a caller that gets false must set it anew. An
    // empty list gives a zero p and true.
    std::ranges::fill(p, 0);
    for (int k = 0; k < order; ++k)
        p[parameters[k]] = step[k];
    return info == 0;
}

/// The length is that of the model's minimum, else a third more than the last step, else a twentieth of
/// the range of the parameter that moves the most.
void DenseDescent::descendSteeply()
{
    const double steepness = norm(G);
    assign(p, G, -1 / steepness);
    double bend = 0, lastStepSquared = 0;
    int lead = 0;
    for (int j = 0; j < n; ++j) {
        bend += p[j] * dot(ConstVector(H).subspan(j * n, n), p);
        lastStepSquared += (x[j] - previousX[j]) * (x[j] - previousX[j]);
        if (std::abs(p[j] / bounds[j].step) > std::abs(p[lead] / bounds[lead].step))
            lead = j;
    }
    // Along the unit vector p the model starts with slope -steepness and curvature bend, so its
    // minimum lies at their ratio: 6 and 3 give a length of 2.
    if (bend > 0) {
        directionMarker = 'G';
        scale(p, steepness / bend);
    } else if (lastStepSquared > 0) {
        directionMarker = 'g';
        scale(p, 1.33 * std::sqrt(lastStepSquared));
    } else {
        directionMarker = 'D';
        scale(p, 0.05 * (bounds[lead].upper - bounds[lead].lower));
    }
}

bool DenseDescent::chooseDirection(bool newtonAllowed)
{
    std::vector<int> all(n);
    std::iota(all.begin(), all.end(), 0);
    const bool hopeless = mode == DenseMode::SteepestDescent || (n == 1 && H[0] < 0);
    // The slope test comes last because it reads the p that solveNewton has just filled.
    const bool isNewton = newtonAllowed && !hopeless && solveNewton(all) && dot(G, p) <= 0;
    alpha = 1;
    directionMarker = ' ';
    if (!isNewton)
        descendSteeply();
    return isNewton;
}

void DenseDescent::searchLine(const BoundEvaluator& evaluator, StepRange range, double curvatureTol,
                              int maxEvals)
{
    // With alpha = 1, low = 2 and high = 102, alpha becomes 2 + min(10, 20) = 12.
    if (range.low > alpha)
        alpha = range.low + std::min((range.high - range.low) / 10, widestPadding * range.low);
    previousEnergy = energy;
    previousG = G;
    assign(previousX, x);
    if (normSquared(p) == 0) { // every parameter is held at a bound
        line = {.code = lineCode::noDescent, .energy = energy};
        return;
    }

    // A positive score halves the curvature tolerance, so 0.75 becomes 0.375.
    const LineSettings settings{.firstStep = alpha,
                                .minStep = range.low,
                                .maxStep = range.high,
                                .widthTol = resolution(),
                                .decreaseTol = decreaseShare(),
                                .curvatureTol = score > 0 ? curvatureTol / 2 : curvatureTol,
                                .maxEvals = maxEvals,
                                .printLevel = std::max(printLevel - 1, 0)};
    line = searchStraight(evaluator, {x, G, p, previousX}, energy, settings);
    energy = line.energy;
    totalTrials += line.evaluations;
}

void DenseDescent::weighGradient(std::span<const BoundFlag> flags)
{
    double sum = 0;
    for (int j = 0; j < n; ++j)
        if (flags.empty() || flags[j] == BoundFlag::Free)
            sum += square(G[j] * bounds[j].gradScale);
    gradientNorm = std::sqrt(sum);
}

void DenseDescent::correctModel()
{
    std::vector<double> s(n), y(n), work(n);
    assignStep(s, x, -1, previousX);
    assignStep(y, G, -1, previousG);
    const HessianUpdate update = correctHessian(mode, H, s, y, work);
    // The marker appears in the iteration's table row; a dash covers any other outcome.
    updateMarker = update == HessianUpdate::Bfgs ? 'B' : update == HessianUpdate::Powell ? 'P' : '-';
}

} // namespace zq
