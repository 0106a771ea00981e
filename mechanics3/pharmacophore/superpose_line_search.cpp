/*
 * Searches along one direction for a step that lowers the misfit enough and flattens its slope,
 * and offers entry points that set up and check option lists and work arrays. mlinesal_ runs the
 * loop: it makes the direction lead downhill, takes a step from StepFinder, evaluates the pose
 * there, and then stops or asks for the next step. StepFinder keeps an interval with the best step
 * so far at its low end. For each trial safeStep must come before breakdown and nextStep, which
 * read the bounds it sets.
 */
#include "mechanics3/pharmacophore/superpose_line_search.hpp"
#include "ZQUtils/utils/guard.hpp"

#include "mechanics3/minimizer/trial_step.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <utility>

using namespace zq;

namespace zq {
namespace {

constexpr double decreaseTol = 1e-10, curvatureTol = 0.9, widthTol = 1e-17;
constexpr double leastStep = 1e-20, mostStep = 1e20, extrapolation = 4;
constexpr int mostEvaluations = 16;
constexpr double epsilon = std::numeric_limits<double>::epsilon();

struct Downhill {
    double slope;
    bool isGradient; ///< the direction had to be replaced by the negative gradient
};

/// Repairs a direction that does not lead downhill. The slope stays not negative only where the gradient
/// vanishes.
Downhill turnDownhill(Pose& d, const Pose& g)
{
    // This also returns when the gradient is zero or holds NaN; the slope is then not negative,
    // and mlinesal_ gives up.
    if (dot(g, d) < 0 || !(dot(g, g) > 0))
        return {dot(g, d), false};
    // The factor is taken anew in each round from the partly changed direction, so moving it out
    // of the loop would change the result. A zero direction stays zero here and becomes the
    // negative gradient below.
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] -= std::sqrt(dot(d, d) / dot(g, g)) * g[i];
    if (dot(g, d) < 0)
        return {dot(g, d), false};
    std::ranges::transform(g, d.begin(), std::negate());
    return {dot(g, d), true};
}

class StepFinder {
public:
    explicit StepFinder(const Trial& origin) : start(origin), interval{origin, origin} {}

    /// Falls back on the best step so far when the search is about to break down.
    double safeStep(double step, int evaluations)
    {
        const double low = interval.low.step, other = interval.other.step;
        least = interval.bracketed ? std::min(low, other) : low;
        most = interval.bracketed ? std::max(low, other) : step + extrapolation * (step - low);
        step = std::clamp(step, leastStep, mostStep);
        const bool collapsed =
            interval.bracketed && (step <= least || step >= most || most - least <= widthTol * most);
        // The last of the 16 evaluations is kept for the best step, so that the search ends with
        // the pose and misfit that belong to it. A next step that is not finite has set stalled
        // and is dropped here too.
        return collapsed || stalled || evaluations >= mostEvaluations - 1 ? low : step;
    }

    /// Why the search must end after this trial: 6 rounding errors, 5 the largest step, 4 the smallest
    /// one, 3 too many evaluations, 2 a bracket too narrow; 0 when it may go on.
    int breakdown(const Trial& trial, int evaluations) const
    {
        // A later test overrides an earlier one, so their order ranks the causes. The exact
        // comparisons with mostStep and leastStep work because safeStep clamps to those very
        // values.
        int status = 0;
        if ((interval.bracketed && (trial.step <= least || trial.step >= most)) || stalled)
            status = 6;
        if (trial.step == mostStep && decreasesEnough(trial) && trial.slope <= decreaseTol * start.slope)
            status = 5;
        if (trial.step == leastStep && (!decreasesEnough(trial) || trial.slope >= decreaseTol * start.slope))
            status = 4;
        if (evaluations >= mostEvaluations)
            status = 3;
        if (interval.bracketed && most - least <= widthTol * most)
            status = 2;
        return status;
    }

    // Asks for enough decrease and a slope of at most 0.9 times the first one in size. A slope
    // that is still negative then passes only from the eighth evaluation on, with a bracket, or
    // after a small drop: from a misfit of 10 with slope -2, a trial at 8.5 is accepted, as it
    // lies above 10 - 1.8, while 8 asks for a longer step.
    bool accepts(const Trial& trial, int evaluations) const
    {
        if (!decreasesEnough(trial) || std::abs(trial.slope) > -curvatureTol * start.slope)
            return false;
        // While the misfit still falls almost as fast as it began to, a longer step is worth a try.
        return trial.slope >= 0 || evaluations >= mostEvaluations / 2 || interval.bracketed ||
               trial.energy > start.energy + 0.9f * start.slope;
    }

    /// Of an accepted trial after more than one.
    int acceptedCode() const
    {
        const int lastCase = static_cast<int>(lastKind);
        return lastCase > 2 && !interval.bracketed ? lastCase + 2 : lastCase;
    }

    double nextStep(const Trial& trial)
    {
        firstStage &= !(decreasesEnough(trial) && trial.slope >= decreaseTol * start.slope);
        const bool tilted = firstStage && trial.energy <= interval.low.energy && !decreasesEnough(trial);
        const double tilt = tilted ? decreaseTol * start.slope : 0;
        const auto less = [](const Trial& t, double slope) {
            return Trial{t.step, t.energy - slope * t.step, t.slope - slope};
        };

        // In the first stage, a trial that is lower but has not decreased enough is compared after
        // the line of required decrease is subtracted. The line is added back once the step is
        // chosen, since the interval is kept in true misfits between calls.
        interval = {less(interval.low, tilt), less(interval.other, tilt), interval.bracketed};
        const NextStep next = safeguardedStep(interval, less(trial, tilt), least, most);
        interval = {less(interval.low, -tilt), less(interval.other, -tilt), interval.bracketed};
        lastKind = next.kind;
        stalled = next.kind == StepKind::Refused || !std::isfinite(next.step);
        return interval.bracketed ? bisectedIfSlow(next.step) : next.step;
    }

private:
    bool decreasesEnough(const Trial& trial) const
    {
        return trial.energy <= start.energy + trial.step * decreaseTol * start.slope;
    }

    double bisectedIfSlow(double step)
    {
        const double span = interval.other.step - interval.low.step;
        // Compares with the width two trials ago: after widths of 4 and 3, a span of 2.8 is more
        // than 0.66 * 4 = 2.64, so the next step is the middle of the interval. The huge starting
        // widths keep the first trials from being judged slow.
        const bool slow = std::abs(span) >= 0.66 * earlierWidth;
        earlierWidth = std::exchange(width, std::abs(span));
        return slow ? interval.low.step + span / 2 : step;
    }

    Trial start;
    StepInterval interval;
    double least = 0, most = 0;
    double width = mostStep, earlierWidth = 2 * mostStep;
    bool firstStage = true, stalled = false;
    StepKind lastKind = StepKind::Refused;
};

template <class Number>
void keepWithin(Number& value, Number least, Number most, Number otherwise)
{
    if (value < least || value > most)
        value = otherwise;
}

/// The options are numbered from 1.
template <class Number>
Number& option(Number* list, int number)
{
    return list[number - 1];
}

void repairSearchOptions(int* ints, double* reals)
{
    constexpr double any = std::numeric_limits<double>::infinity();
    keepWithin(option(ints, 12), 0, 5, 1);
    keepWithin(option(ints, 13), 0, 1, 0);
    keepWithin(option(ints, 14), 1, 40, 20);
    keepWithin(option(reals, 1), epsilon, any, 100 * epsilon);
    keepWithin(option(reals, 2), epsilon, any, 10 * std::sqrt(epsilon));
    // Option 13 picks real option 3 or 4 here, so it must have been repaired before.
    keepWithin(option(reals, 3 + option(ints, 13)), 0.0, 1.0, 0.5);
    keepWithin(option(reals, 5), epsilon, any, 0.1 * std::sqrt(epsilon));
    // These two are valid only as a pair and are replaced together: 0.95 with 0.8 becomes 1e-4
    // with 0.9.
    double &decrease = option(reals, 6), &curvature = option(reals, 7);
    if (!(decrease >= 0 && decrease < curvature && curvature <= 1))
        decrease = 1e-4, curvature = 0.9;
}

} // namespace

double dot(const Pose& a, const Pose& b)
{
    // The 0.0 makes the running sum a double; a plain 0 would cut it to an int at each term.
    return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

// Returns a positive code for an accepted step, a negative one for a failure, and 0 when the step
// is not positive. On entry search.misfit must hold the gradient at search.pose. The direction may
// be rewritten, and after a search step comes back as the last one tried.
int mlinesal_(PoseSearch& search, Pose& direction, double& step, int& info, int& evaluations)
{
    constexpr int noDescent = 7, firstAccepted = 7, firstAcceptedRising = 8, gradientAdded = 10;
    evaluations = 0;
    if (!(step > 0)) {
        info = 0;
        return 0;
    }
    const Downhill downhill = turnDownhill(direction, search.misfit.gradient);
    if (!(downhill.slope < 0)) {
        info = noDescent;
        return -noDescent;
    }

    const Pose origin = search.pose;
    StepFinder finder({0, search.misfit.value, downhill.slope});
    for (;;) {
        step = finder.safeStep(step, evaluations);
        for (std::size_t i = 0; i < origin.size(); ++i)
            search.pose[i] = origin[i] + step * direction[i];
        search.evaluate(1);
        ++evaluations;
        const Trial trial{step, search.misfit.value, dot(search.misfit.gradient, direction)};
        info = finder.breakdown(trial, evaluations);
        if (finder.accepts(trial, evaluations)) {
            info = 1;
            const int code = evaluations == 1 ? (trial.slope < 0 ? firstAccepted : firstAcceptedRising)
                                              : finder.acceptedCode();
            return downhill.isGradient ? code + gradientAdded : code;
        }
        if (info != 0)
            return step == 0 ? -info - gradientAdded : -info;
        step = finder.nextStep(trial);
    }
}

AlignWorkOffsets& alignWorkOffsets()
{
    // One set serves the whole process, so a later call of divwrkal_ replaces what an earlier one
    // stored.
    static AlignWorkOffsets offsets;
    return offsets;
}

} // namespace zq

void setlisal_(const int* n, int* intOptions, double* realOptions, int* info)
{
    if (!allGiven(n, intOptions, realOptions, info))
        return;
    if (*n <= 0)
        return;
    std::ranges::copy(std::array{0, 0, 0, 100 * *n, *n, 100 * *n, 0, 0, 0, 1, 6, 1, 0, 20, 0, 1, 0, 0},
                      intOptions);
    std::ranges::copy(std::array{1e-8, std::sqrt(epsilon), 0.5, 0.5, 1e-10, 1e-4, 0.9, 1e-7}, realOptions);
    *info = -10;
}

void chklisal_(const int* n, int* intOptions, double* realOptions, int* info)
{
    if (!allGiven(n, intOptions, realOptions, info)) {
        if (info)
            *info = -1;
        return;
    }
    if (*n <= 0) {
        *info = -1;
        return;
    }
    // Option 1 is repaired first because it is the upper limit for option 7 below.
    keepWithin(option(intOptions, 1), 0, 1, 0);
    for (int count : {2, 3})
        option(intOptions, count) = std::max(option(intOptions, count), 0);
    if (std::min({option(intOptions, 4), option(intOptions, 5), option(intOptions, 6)}) <= 0) {
        *info = -4;
        return;
    }
    keepWithin(option(intOptions, 7), 0, option(intOptions, 1), 0);
    option(intOptions, 8) = option(intOptions, 9) = 0;
    keepWithin(option(intOptions, 10), 0, 1, 1);
    if (option(intOptions, 11) > 0)
        repairSearchOptions(intOptions, realOptions);
    else
        *info = -11;
}

int divwrkal_(const int* n, const int* m, const int* realLength, const int* intLength, int* info)
{
    if (!allGiven(n, m, realLength, intLength, info)) {
        if (info)
            *info = -1;
        return 0;
    }
    const int larger = std::max(*n, *m), realsNeeded = *m + 9 * *n + 4 * larger;
    const bool inRange = *n > 0 && *m >= 0;
    if (inRange && *realLength >= realsNeeded && *intLength >= *m + 7 * *n + 4 * larger + 1) {
        const int k = *n;
        // With n = 6 and m = 0, 78 reals and 67 integers are needed. The real blocks then start at
        // 1, 7, 13, 19, 25, 31 and 37, and the returned 20 is the start of the fourth integer
        // block.
        alignWorkOffsets() = {{1, k + 1, 2 * k + 1, 3 * k + 1, 4 * k + 1, 5 * k + 1, *m + 6 * k + 1},
                              {1, k + 1, 2 * k + 1, 3 * k + 2, *m + 4 * k + 2}};
        return 3 * k + 2;
    }
    *info = -1;
    return !inRange ? larger : *realLength < realsNeeded ? realsNeeded : *m + 4 * *n;
}

int newstpal_(double* ax, double* fx, double* dx, double* ay, double* fy, double* dy, double* a,
              const double* fa, const double* da, int* bracketed, const double* amin, const double* amax)
{
    if (!(ax && fx && dx && ay && fy && dy && a && fa && da && bracketed && amin && amax))
        return 0;
    // Any odd number counts as true, including the -1 stored below. The flag is set there but not
    // cleared, so a bracket once found stays.
    StepInterval interval{{*ax, *fx, *dx}, {*ay, *fy, *dy}, *bracketed % 2 != 0};
    const NextStep next = safeguardedStep(interval, {*a, *fa, *da}, *amin, *amax);
    *ax = interval.low.step, *fx = interval.low.energy, *dx = interval.low.slope;
    *ay = interval.other.step, *fy = interval.other.energy, *dy = interval.other.slope;
    *a = next.step;
    if (next.kind == StepKind::Higher || next.kind == StepKind::SlopeTurned)
        *bracketed = -1;
    return static_cast<int>(next.kind);
}

double tnmach_(const int* which)
{
    if (!allGiven(which))
        return 0;
    // This comes to 100 * 2^-1020, a normal number, so 1 / tiny stays finite.
    constexpr double tiny = 100 * 0x1p-1072 / epsilon;
    return *which == 1 ? epsilon : *which == 2 ? tiny : *which == 3 ? 1 / tiny : 0;
}

namespace zq {

} // namespace zq
