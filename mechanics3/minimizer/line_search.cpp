/*
 * Searches along a direction for a step that lowers the energy enough and flattens the slope.
 * Search makes the decisions but evaluates nothing: its caller asks propose for a step, computes
 * energy and slope there, and hands them to take, until take answers a code. searchCurved moves x
 * through a path object and reads full gradients, while searchStraight adds a multiple of p and
 * gets just a slope. Both save x in x0 and make p point downhill first, and both overwrite x and g
 * with each trial.
 */
#include "mechanics3/minimizer/line_search.hpp"
#include "ZQUtils/utils/guard.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/minimizer/minimizer_report.hpp"
#include "mechanics3/minimizer/trial_step.hpp"
#include "mechanics3/minimizer/vector_passes.hpp"

#include <algorithm>
#include <cmath>

using namespace zq;

namespace zq {
namespace {

enum class Path { Curved, Straight };
enum class Repair { None, Mixed, Replaced, Hopeless };
// The order matters: codeOf negates these values, so TooNarrow is reported as -2 and Rounding as
// -6, and the printed verdict uses the same numbers.
enum class Verdict { GoOn, Accepted, TooNarrow, OutOfTrials, AtLeastStep, AtLargestStep, Rounding };

/// Makes `p` point downhill, first by mixing in steepest descent and else by replacing it. On a straight
/// path a zero marks a parameter held at its bound, and stays.
Repair repairDirection(Vector p, ConstVector g, Path path, int printLevel)
{
    // A NaN product also fails this test and goes on to the repair.
    if (pairedDot(g, p) < 0)
        return Repair::None;

    // The slope of the candidate is summed before p is written, so a failed attempt leaves p
    // intact for the next one.
    const auto repairedTo = [&](double keep, double descend) {
        const auto repaired = [&](std::size_t j) {
            return path == Path::Straight && p[j] == 0 ? 0 : keep * p[j] - descend * g[j];
        };
        double slope = 0;
        for (std::size_t j = 0; j < p.size(); ++j)
            slope += g[j] * repaired(j);
        for (std::size_t j = 0; slope < 0 && j < p.size(); ++j)
            p[j] = repaired(j);
        return slope < 0;
    };
    if (printLevel >= 2)
        ZQ_printf("WARNING: Hessian not accurate (l)\n");
    // The root scales the descent part to the length of p. With g = (1, 0) and p = (1, 1) the
    // result is about (-0.41, 1), whose slope is -0.41. If p is parallel to g the two parts
    // cancel, and the next attempt is needed.
    if (repairedTo(1, std::sqrt(normSquared(p) / normSquared(g))))
        return Repair::Mixed;
    if (printLevel >= 2)
        ZQ_printf(" ...Hessian not accurate in 2 directions\n");
    // Gives -g, apart from the held zeros. This fails too where g is zero, or where every
    // component that may move has a zero gradient.
    if (repairedTo(0, 1))
        return Repair::Replaced;
    ZQ_printf("WARNING: GRADIENT not accurate\n");
    return Repair::Hopeless;
}

/// The decisions of a search. Its caller evaluates each step proposed, and hands in the trial.
class Search {
public:
    // To be constructed after the repair of p and before the first trial, while g is still the
    // gradient at the start. Both ends of the interval and the best trial begin as the start
    // itself.
    Search(Path kindOfPath, const LineSettings& lineSettings, const LineVectors& vectors, double energy,
           Repair repairMade)
        : path(kindOfPath), settings(lineSettings), direction(vectors.p),
          repair(repairMade), start{0, energy, pairedDot(vectors.g, vectors.p)},
          startGradientSquared(pairedDot(vectors.g, vectors.g)), interval{start, start},
          next{settings.firstStep, StepKind::Higher}, best(start), width(settings.maxStep - settings.minStep),
          earlierWidth(2 * width)
    {
        // If no trial improves on the start, the straight search falls back to this step.
        if (path == Path::Straight)
            best.step = settings.minStep;
    }

    double propose();
    /// Answers the code of the search once it is over.
    std::optional<int> take(const Trial& trial, double gradientSquared);

    LineResult resultAt(const Trial& trial, int code) const
    {
        return {code, evaluations, trial.step, trial.energy, settings.maxStep};
    }
    /// The best trial, if the search has gone past it.
    std::optional<Trial> passedBest() const
    {
        // After an early stop the last trial stands, even if it is not the best one.
        return bestEvaluation != evaluations && !stoppedEarly ? std::optional(best) : std::nullopt;
    }

private:
    double extrapolationLimit() const;
    bool isSafeguardBroken(double step) const;
    bool isTooNarrow() const;
    bool decreasesEnough(const Trial& trial) const;
    Verdict reasonToStop(const Trial& trial) const;
    Verdict judge(const Trial& trial, double gradientSquared) const;
    int codeOf(Verdict verdict, const Trial& trial) const;
    void keepIfBest(const Trial& trial, double gradientSquared);
    NextStep stepByEnergy(const Trial& trial);
    NextStep stepBySlope(const Trial& trial);
    void bisectIfSlow();
    void print(const Trial& trial, double gradientSquared, Verdict verdict) const;
    void printTrial(int number, const Trial& trial, double gradientSquared) const;

    // Negative, as the start slopes downhill, while allowedSlope is positive. With a start slope
    // of -10 and tolerances of 0.001 and 0.9 they are -0.01 and 9.
    double promisedSlope() const { return settings.decreaseTol * start.slope; }
    double allowedSlope() const { return settings.curvatureTol * -start.slope; }

    const Path path;
    // A reference, so the settings must outlive the search. searchStraight renews the noise after
    // each evaluation, and take sees the new value through it.
    const LineSettings& settings;
    const ConstVector direction;
    const Repair repair;
    const Trial start;
    const double startGradientSquared;

    StepInterval interval;
    NextStep next;
    double least = 0, most = 0; ///< the range of the next trial
    Trial best;
    // No squared length is below -1, so smallerGradient in keepIfBest stays false until a trial
    // has been kept by its slope.
    double bestGradientSquared = -1;
    int evaluations = 0, bestEvaluation = 0;
    double width, earlierWidth;
    bool firstStage = true; ///< no trial has yet both dropped enough and begun to level off
    bool bySlopes = false;
    bool stoppedEarly = false;
};

// Bounds a step while no bracket is known. From low at 0 and a next step of 1 the stride is 4 and
// the limit 5. A straight search that has used half of its trials may leap: with 20 allowed, the
// limit becomes 1 + 12 * 4 = 49, provided that is below three quarters of maxStep.
double Search::extrapolationLimit() const
{
    const double stride = 4 * (next.step - interval.low.step);
    const int half = settings.maxEvals / 2;
    if (path == Path::Straight && evaluations >= half) {
        const double leap = next.step + (settings.maxEvals - half + 2) * stride;
        if (leap < 0.75 * settings.maxStep)
            return leap;
    }
    return next.step + stride;
}

// Inside a bracket a step must lie strictly between the ends. Called for a finished trial, it
// still sees the range and the rule that proposed that trial, since take replaces next later.
bool Search::isSafeguardBroken(double step) const
{
    return (interval.bracketed && (step <= least || step >= most)) || next.kind == StepKind::Refused;
}

bool Search::isTooNarrow() const
{
    // On a curved path the bound is below the spacing of doubles near most, so in effect the ends
    // must coincide. On a straight one a widthTol of 0.001 and a most of 1 give 0.002.
    const double narrowest = path == Path::Curved ? 1e-17 * most : settings.widthTol * (most + 1);
    return interval.bracketed && most - least <= narrowest;
}

bool Search::decreasesEnough(const Trial& trial) const
{
    // With a start energy of 5, a promised slope of -0.01 and a step of 0.5, the energy must be at
    // most 4.995.
    return trial.energy <= start.energy + trial.step * promisedSlope();
}

double Search::propose()
{
    const auto& [low, other, bracketed] = interval;
    least = bracketed ? std::min(low.step, other.step) : low.step;
    most = bracketed ? std::max(low.step, other.step) : extrapolationLimit();

    // fmax and fmin prefer a number to a NaN, so a NaN step turns into minStep.
    const double step = std::fmin(std::fmax(next.step, settings.minStep), settings.maxStep);
    // A curved search keeps its last permitted trial for returning to the best step, so that x and
    // g are evaluated there. A straight search goes on with its own step, and its caller restores
    // the best one afterwards.
    const bool givesUp = isSafeguardBroken(step) || evaluations >= settings.maxEvals - 1 || isTooNarrow();
    if (path == Path::Straight || !givesUp)
        return step;
    if (best.step == 0 && settings.printLevel >= 4)
        ZQ_printf("WARNING: Unable to decrease energy in line search (l)\n");
    return best.step;
}

Verdict Search::reasonToStop(const Trial& trial) const
{
    const bool decreased = decreasesEnough(trial);
    if (isTooNarrow() && (path == Path::Curved || decreased))
        return Verdict::TooNarrow;
    if (evaluations >= settings.maxEvals)
        return Verdict::OutOfTrials;
    // Exact comparison works here and for maxStep below, because propose clamps to these very
    // values.
    if (trial.step == settings.minStep && (!decreased || trial.slope >= promisedSlope()))
        return Verdict::AtLeastStep;
    if (trial.step == settings.maxStep && decreased && trial.slope <= promisedSlope())
        return Verdict::AtLargestStep;
    return isSafeguardBroken(trial.step) ? Verdict::Rounding : Verdict::GoOn;
}

Verdict Search::judge(const Trial& trial, double gradientSquared) const
{
    const Verdict stop = reasonToStop(trial);
    const double steepness = std::abs(trial.slope);
    // When the noise exceeds the decrease asked for, the energy test means nothing, so the slope
    // alone decides, under a bound tightened to 0.7.
    bool acceptable = settings.decreaseTol < settings.noise
                          ? steepness <= 0.7 * allowedSlope()
                          : decreasesEnough(trial) && steepness <= allowedSlope();
    // Once energies are indistinguishable, a curved search that would otherwise go on also accepts
    // a trial with a smaller slope and gradient than the start, or one within the allowed slope
    // whatever its energy.
    if (path == Path::Curved && bySlopes && stop == Verdict::GoOn) {
        const bool flatter = steepness < -start.slope && gradientSquared < startGradientSquared;
        acceptable = acceptable || flatter || steepness <= allowedSlope();
    }
    if (!acceptable)
        return stop;

    // A good trial is passed over while the energy is falling fast. With a start slope of -10 and
    // 20 trials allowed, this takes a drop of at least 9, within the first nine trials and without
    // a bracket.
    const bool stillDropsFast = trial.slope * start.slope > 0 && evaluations < settings.maxEvals / 2 &&
                                !interval.bracketed && trial.energy <= start.energy + 0.9f * start.slope;
    return stillDropsFast ? Verdict::GoOn : Verdict::Accepted;
}

// Positive codes name the rule that proposed the accepted trial, negative ones the reason for
// stopping. It must run before take computes a new next, or the code would name the rule of a step
// not yet tried.
int Search::codeOf(Verdict verdict, const Trial& trial) const
{
    using namespace lineCode;
    if (verdict != Verdict::Accepted) {
        const bool unmoved = path == Path::Curved ? trial.step == 0 : trial.step <= settings.minStep;
        return -static_cast<int>(verdict) - (unmoved ? unmovedShift : 0);
    }
    const bool extrapolated = next.kind >= StepKind::Flatter && !interval.bracketed;
    // The first trial comes from the settings and not from a rule, so next.kind says nothing about
    // it; the sign of its slope picks the code.
    const int rule = evaluations == 1
                         ? (trial.slope * start.slope < 0 ? firstTrialPastMinimum : firstTrialShortOfMinimum)
                         : static_cast<int>(next.kind) + (extrapolated ? extrapolatedShift : 0);
    return rule + (repair == Repair::Replaced ? replacedShift : 0);
}

void Search::keepIfBest(const Trial& trial, double gradientSquared)
{
    const bool firstFlatter = best.step == 0 && std::abs(trial.slope) < std::abs(best.slope);
    const bool smallerGradient = path == Path::Curved && gradientSquared < bestGradientSquared;
    // By slopes, the first trial flatter than the start is kept, then on a curved path those with
    // ever smaller gradients. By energy, only a strictly lower trial replaces the best, so ties
    // keep the earlier one.
    if (bySlopes ? firstFlatter || smallerGradient : trial.energy < best.energy) {
        best = trial;
        bestEvaluation = evaluations;
        if (bySlopes)
            bestGradientSquared = gradientSquared;
    }
}

NextStep Search::stepByEnergy(const Trial& trial)
{
    if (!firstStage || interval.bracketed || trial.energy > interval.low.energy || decreasesEnough(trial))
        return safeguardedStep(interval, trial, least, most);

    // The trial is lower, but not by enough: go by the height above the line of sufficient decrease.
    const auto tilted = [](const Trial& t, double slope) {
        // Subtracts a line through the origin. A trial at step 2 with energy 4 and slope -1,
        // tilted by -0.5, gets energy 5 and slope -0.5; tilting by 0.5 restores it.
        return Trial{t.step, t.energy - t.step * slope, t.slope - slope};
    };
    const double slope = promisedSlope();
    StepInterval above{tilted(interval.low, slope), tilted(interval.other, slope)};
    const NextStep step = safeguardedStep(above, tilted(trial, slope), least, most);
    // safeguardedStep has updated the tilted interval, so its ends must be tilted back before
    // anything compares them with real energies.
    interval = {tilted(above.low, -slope), tilted(above.other, -slope), above.bracketed};
    return step;
}

// Looks for the zero of the slope without comparing energies. After a bracket is found, low takes
// the trials that slope down or are level, and other those that slope up.
NextStep Search::stepBySlope(const Trial& trial)
{
    auto& [low, other, bracketed] = interval;
    if (bracketed || trial.slope > 0) {
        (trial.slope > 0 ? other : low) = trial;
        // A secant through nearly equal points or slopes is ill-determined, so the midpoint is
        // taken: ends at 0.200 and 0.205 give 0.2025.
        const bool tooClose = std::abs(other.step - low.step) < 0.01 ||
                              (bracketed && std::abs(other.slope - low.slope) < 1e-10);
        bracketed = true;
        return {tooClose ? (low.step + other.step) / 2 : secantStep(low, other), StepKind::SlopeTurned};
    }
    // The path has become no flatter than at low, so the trial is halved and the interval left
    // alone.
    if (trial.slope <= low.slope)
        return {trial.step / 2, StepKind::Steeper};

    // Both points still slope down, so the secant extrapolates; the pair then moves on, with the
    // trial as its newer point.
    const double step = secantStep(other, trial);
    low = {other.step, low.energy, other.slope};
    other = {trial.step, other.energy, trial.slope};
    return {step, StepKind::Steeper};
}

void Search::bisectIfSlow()
{
    const double span = interval.other.step - interval.low.step;
    // Compares with the bracket two calls back, not the last one. Widths of 1, 0.9 and 0.8 force a
    // bisection at the third, since 0.8 is over 0.66 of 1.
    if (std::abs(span) >= 0.66 * earlierWidth)
        next.step = interval.low.step + 0.5 * span;
    earlierWidth = width;
    width = std::abs(span);
}

std::optional<int> Search::take(const Trial& trial, double gradientSquared)
{
    // Counted first, because the best trial's number, the limits and the codes below all include
    // this trial.
    ++evaluations;
    // With a start energy of 99 and a noise of 1e-6, a change below 1e-4 counts as none. From then
    // on the search goes by slopes to its end, and a bracket found so far is dropped.
    if (std::abs(start.energy - trial.energy) < (std::abs(start.energy) + 1) * settings.noise) {
        bySlopes = true;
        if (evaluations >= 2)
            interval.bracketed = false;
    }
    keepIfBest(trial, gradientSquared);

    const Verdict verdict = judge(trial, gradientSquared);
    if (settings.printLevel >= (path == Path::Curved ? 4 : 1))
        print(trial, gradientSquared, verdict);
    if (verdict != Verdict::GoOn)
        return codeOf(verdict, trial);

    // Ends the first stage for good once a trial drops enough and its slope has risen to the
    // smaller tolerance's share of the start slope. With -10 and tolerances of 0.001 and 0.9 that
    // is -0.01 or above.
    if (firstStage && decreasesEnough(trial))
        firstStage = trial.slope < std::min(settings.decreaseTol, settings.curvatureTol) * start.slope;
    next = bySlopes ? stepBySlope(trial) : stepByEnergy(trial);
    if (interval.bracketed)
        bisectIfSlow();

    // Saves a second evaluation that would hardly move: the first trial stands if its slope is
    // within twice the allowed one and the proposed change of step is below 0.1.
    stoppedEarly = evaluations == 1 && std::abs(trial.slope) <= 2 * allowedSlope() &&
                   std::abs(next.step - trial.step) < 0.1f;
    return stoppedEarly ? std::optional(lineCode::stoppedEarly) : std::nullopt;
}

void Search::printTrial(int number, const Trial& trial, double gradientSquared) const
{
    const double slope = trial.slope * 1.73f / (norm(direction) * static_cast<double>(direction.size()));
    printLineTrial(
        {.number = number,
         .energyChange = trial.energy - start.energy,
         .step = trial.step,
         .slope = slope,
         .gradientLength = path == Path::Curved ? std::optional(std::sqrt(gradientSquared)) : std::nullopt});
}

void Search::print(const Trial& trial, double gradientSquared, Verdict verdict) const
{
    if (evaluations == 1) {
        printTrial(0, start, startGradientSquared);
        ZQ_printf("\n");
    }
    printTrial(evaluations, trial, gradientSquared);
    printLineVerdict(static_cast<int>(verdict), bySlopes, interval.bracketed);
}

// Each comparison is false for a NaN, so a NaN step or tolerance is refused as well.
bool makesSense(const LineSettings& s, ConstVector x)
{
    return !x.empty() && s.firstStep > 0 && s.widthTol >= 0 && s.decreaseTol >= 0 && s.curvatureTol >= 0 &&
           s.minStep >= 0 && s.minStep <= s.maxStep && s.maxEvals >= 1;
}

LineResult withoutSearch(int code, const LineSettings& settings, double energy)
{
    return {code, 0, settings.firstStep, energy, settings.maxStep};
}

} // namespace

// Answers nothing if the settings make no sense. Otherwise, once a search has run, x and g belong
// to the step returned, since the last trial is the one reported. The settings are a copy, so
// changes after a repair reach the caller only through the result's maxStep.
std::optional<LineResult> searchCurved(CurvedPath& path, const LineVectors& vectors, double energy,
                                       LineSettings settings)
{
    const auto [x, g, p, x0] = vectors;
    if (!makesSense(settings, x))
        return std::nullopt;
    assign(x0, x);

    const Repair repair = repairDirection(p, g, Path::Curved, settings.printLevel);
    if (repair == Repair::Hopeless)
        return withoutSearch(lineCode::noDescent, settings, energy);
    // The caller's steps were meant for the old p. If the largest triple of the new p is 2.5 long,
    // the first step becomes 0.1 and the largest 0.5.
    if (repair != Repair::None) {
        constexpr double cautiousMove = 0.25; // A
        settings.firstStep = cautiousMove / std::sqrt(largestTripleSquared(p));
        settings.maxStep = 5 * settings.firstStep;
    }

    Search search(Path::Curved, settings, vectors, energy, repair);
    // Ends at the latest when maxEvals trials are spent, as judge has no way to go on from there.
    while (true) {
        Trial trial{search.propose()};
        path.move(x, x0, trial.step, p);
        trial.energy = path.evaluate(x, g);
        // Must follow evaluate, which fills g with the gradient at the new x.
        trial.slope = path.slope(g, p, x0, x);
        if (const std::optional<int> code = search.take(trial, pairedDot(g, g)))
            return search.resultAt(trial, *code);
    }
}

LineResult searchStraight(const BoundEvaluator& evaluator, const LineVectors& vectors, double energy,
                          LineSettings settings)
{
    const auto [x, g, p, x0] = vectors;
    if (!makesSense(settings, x))
        return withoutSearch(lineCode::refused, settings, energy);
    assign(x0, x);

    const Repair repair = repairDirection(p, g, Path::Straight, settings.printLevel);
    if (repair == Repair::Hopeless)
        return withoutSearch(lineCode::noDescent, settings, energy);

    Search search(Path::Straight, settings, vectors, energy, repair);
    Trial trial;
    std::optional<int> code;
    while (!code) {
        trial.step = search.propose();
        assignStep(x, x0, trial.step, p);
        double curvature[9];
        trial.energy = evaluator(request::lineTrial, x, g, curvature, p);
        // g[0] is taken as the slope per unit length along p; the factor makes it a slope per unit
        // step, comparable with the g·p of the start.
        trial.slope = norm(p) * g[0];
        // Must come before take, which weighs this trial's energy against the noise.
        settings.noise = evaluator.noise();
        code = search.take(trial, 0);
    }
    // Only x, the step and the energy return to the best trial. Nothing is evaluated again, so g
    // still holds what the last trial left.
    if (const std::optional<Trial> best = search.passedBest()) {
        if (settings.printLevel >= 1)
            ZQ_printf(" ..ls :  low energy not last, resetting \n");
        trial = *best;
        assignStep(x, x0, trial.step, p);
    }
    return search.resultAt(trial, *code);
}

} // namespace zq

void linesearchg_(const int* n, double* x, double* f, double* g, double* p, double* step,
                  const double* minStep, const double* maxStep, const double* widthTol,
                  const double* decreaseTol, const double* curvatureTol, const double* lsSettings,
                  const int* maxEvals, int* lsStatus, double* x0, int* evalCount, const int* printLevel,
                  void* context, egEvaluator evaluator)
{
    // Nothing is written on a null here or a negative count, so lsStatus keeps its old value. A
    // count of zero passes and comes back with the refused code.
    if (!allGiven(n, x, f, g, p, step, minStep, maxStep, widthTol, decreaseTol, curvatureTol, maxEvals,
                  lsStatus, x0, evalCount, printLevel) ||
        !evaluator || *n < 0)
        return;
    const LineSettings settings{.firstStep = *step,
                                .minStep = *minStep,
                                .maxStep = *maxStep,
                                .widthTol = *widthTol,
                                .decreaseTol = *decreaseTol,
                                .curvatureTol = *curvatureTol,
                                .maxEvals = *maxEvals,
                                .printLevel = *printLevel};
    const LineVectors vectors{vectorAt(x, *n), vectorAt(g, *n), vectorAt(p, *n), vectorAt(x0, *n)};
    const LineResult result = searchStraight({evaluator, lsSettings, context}, vectors, *f, settings);
    *f = result.energy;
    *step = result.step;
    *lsStatus = result.code;
    *evalCount = result.evaluations;
}

void passfail_(char* result, int, const int* flag)
{
    if (!allGiven(result, flag))
        return;
    // Writes exactly eight characters and no terminating zero. Odd flags pass, negative ones too,
    // as -3 % 2 is -1.
    std::copy_n(*flag % 2 != 0 ? " PASSED " : "*FAILED*", 8, result);
}
