/*
 * Proposes the next step of a line search from the energies and slopes of earlier trials.
 * safeguardedStep refuses inconsistent input, has interpolate choose among four cases, takes the
 * trial into the interval and then clips the step. The interpolation needs the interval as it was
 * before the trial, so that order matters. newstp_ wraps the same work for callers with loose
 * numbers.
 */
#include "mechanics3/minimizer/trial_step.hpp"
#include "ZQUtils/utils/guard.hpp"

#include <algorithm>
#include <cmath>

using namespace zq;

namespace zq {
namespace {

/// The minimum of the cubic through two trials.
struct Cubic {
    double share; ///< of the way from the first to the second
    double step;
    bool hasMinimum;

    // Dividing by s, the largest magnitude, keeps the squares from overflowing, and a negative
    // value under the root counts as 0. For step, energy and slope (0, 0, -1) and (1, 0, 1), theta
    // is 0 and gamma 1, so share is 2 / 4 and the step 0.5.
    Cubic(const Trial& a, const Trial& b)
    {
        const double theta = 3 * (a.energy - b.energy) / (b.step - a.step) + a.slope + b.slope;
        const double s = std::max({std::abs(theta), std::abs(a.slope), std::abs(b.slope)});
        const double root =
            std::sqrt(std::max(0.0, (theta / s) * (theta / s) - (a.slope / s) * (b.slope / s)));
        const double gamma = std::copysign(s * root, b.step - a.step);
        share = (gamma - a.slope + theta) / (2 * gamma - a.slope + b.slope);
        step = a.step + share * (b.step - a.step);
        hasMinimum = gamma != 0;
    }
};

// The cubic step is taken if nearer the low end, else the midpoint: with low at 0, cubic 0.5 and
// quadratic 0.3 give 0.4.
double afterHigher(const Trial& low, const Trial& trial)
{
    const double width = trial.step - low.step;
    const double cubic = Cubic(low, trial).step;
    const double quadratic =
        low.step + low.slope / ((low.energy - trial.energy) / width + low.slope) / 2 * width;
    const bool cubicIsNearer = std::abs(cubic - low.step) < std::abs(quadratic - low.step);
    return cubicIsNearer ? cubic : cubic + (quadratic - cubic) / 2;
}

// The candidate farther from the trial wins.
double afterSlopeTurned(const Trial& low, const Trial& trial)
{
    const double cubic = Cubic(trial, low).step, secant = secantStep(trial, low);
    return std::abs(cubic - trial.step) > std::abs(secant - trial.step) ? cubic : secant;
}

// The cubic counts only if its minimum lies beyond the trial, seen from the low end; otherwise the
// limit stands in. Inside a bracket the candidate nearer the trial wins, without one the farther.
double afterFlatter(const StepInterval& interval, const Trial& trial, double onwardLimit)
{
    const Cubic fit(trial, interval.low);
    const double cubic = fit.share < 0 && fit.hasMinimum ? fit.step : onwardLimit;
    const double secant = secantStep(trial, interval.low);
    const double toCubic = std::abs(cubic - trial.step), toSecant = std::abs(secant - trial.step);
    return (interval.bracketed ? toCubic < toSecant : toCubic > toSecant) ? cubic : secant;
}

NextStep interpolate(const StepInterval& interval, const Trial& trial, double onwardLimit)
{
    const Trial& low = interval.low;
    if (trial.energy > low.energy)
        return {afterHigher(low, trial), StepKind::Higher};
    if (trial.slope * std::copysign(1.0, low.slope) < 0)
        return {afterSlopeTurned(low, trial), StepKind::SlopeTurned};
    if (std::abs(trial.slope) < std::abs(low.slope))
        return {afterFlatter(interval, trial, onwardLimit), StepKind::Flatter};
    return {interval.bracketed ? Cubic(trial, interval.other).step : onwardLimit, StepKind::Steeper};
}

} // namespace

NextStep safeguardedStep(StepInterval& interval, const Trial& trial, double least, double most)
{
    auto& [low, other, bracketed] = interval;
    const bool outside =
        trial.step <= std::min(low.step, other.step) || trial.step >= std::max(low.step, other.step);
    // A refusal leaves the interval unchanged. The slope at the low end must fall towards the
    // trial, which also rules out a zero slope, so the divisor s in Cubic is not zero.
    if ((bracketed && outside) || low.slope * (trial.step - low.step) >= 0 || most < least)
        return {trial.step, StepKind::Refused};

    auto [step, kind] = interpolate(interval, trial, trial.step > low.step ? most : least);
    if (kind == StepKind::Higher || kind == StepKind::SlopeTurned) {
        bracketed = true;
        // When the slope has turned, the old low end must be saved here before the trial
        // overwrites it.
        other = kind == StepKind::Higher ? trial : low;
    }
    if (kind != StepKind::Higher)
        low = trial;

    // Unlike std::clamp, these two also replace a step that is not a number.
    step = std::fmax(least, std::fmin(most, step));
    if (bracketed && (kind == StepKind::Higher || kind == StepKind::Flatter)) {
        // Keeps the step off the far end, so that the bracket shrinks: with low 1 and other 2 it
        // is at most 1.66.
        const double reach = low.step + 0.66f * (other.step - low.step);
        step = other.step > low.step ? std::min(reach, step) : std::max(reach, step);
    }
    return {step, kind};
}

} // namespace zq

void newstp_(double* ax, double* fx, double* dx, double* ay, double* fy, double* dy, double* a,
             const double* fa, const double* da, int* bracketed, const double* amin, const double* amax,
             int* stepKind)
{
    if (!allGiven(ax, fx, dx, ay, fy, dy, a, fa, da, bracketed, amin, amax, stepKind))
        return;
    // The remainder of -1 is -1, hence the test against 0 and not against 1.
    StepInterval interval{{*ax, *fx, *dx}, {*ay, *fy, *dy}, *bracketed % 2 != 0};
    const NextStep next = safeguardedStep(interval, {*a, *fa, *da}, *amin, *amax);
    *ax = interval.low.step, *fx = interval.low.energy, *dx = interval.low.slope;
    *ay = interval.other.step, *fy = interval.other.energy, *dy = interval.other.slope;
    *a = next.step;
    *stepKind = static_cast<int>(next.kind);
    if (next.kind == StepKind::Higher || next.kind == StepKind::SlopeTurned)
        *bracketed = -1;
}

namespace zq {

} // namespace zq
