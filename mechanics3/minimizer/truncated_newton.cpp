/*
 * Minimizes an energy in truncated Newton cycles. Each cycle finds a direction, searches along it,
 * measures the move, judges convergence and renews the Hessian for the next. The stages hand
 * results on through record, so their order is fixed: the next direction depends on the code of
 * the last line search and on whether the renewal brought a new pattern. An empty status from
 * cycle tells run to carry on.
 */
#include "mechanics3/minimizer/truncated_newton.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/minimizer/vector_passes.hpp"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

constexpr double longestFirstMove = 1.0, longestMove = 1.5; // A, of any atom in one cycle

int innerIterationLimit(int n)
{
    // 200 variables allow 20 iterations, and 5 allow 4, since the count stays below n.
    return std::min(static_cast<int>(std::sqrt(n * 0.5)) + 10, n - 1);
}

bool calledDirectionUseless(int code)
{
    return code == lineCode::atLeastStep || code == lineCode::stuckOutOfTrials ||
           code == lineCode::stuckAtLeastStep;
}

} // namespace

TruncatedNewton::TruncatedNewton(Landscape& surface, Vector variables, Vector gradient, double energy,
                                 const NewtonSettings& runSettings, const Conditions& runConditions,
                                 NewtonWork& workspace)
    : landscape(surface), x(variables), g(gradient), settings(runSettings), conditions(runConditions),
      work(workspace), convergence(thresholdsFor(settings.tolerances, conditions.noisyEnergy),
                                   static_cast<int>(x.size()), sizeOf(g)),
      previousEnergy(energy)
{
    if (settings.maxCycles < 0)
        settings.maxCycles = 2 * static_cast<int>(x.size());
    record.energy = energy;
    record.progress.gradient = sizeOf(g);
    record.newPattern = true;
    work.direction.resize(x.size());
    work.lineStart.resize(x.size());
    work.inner.negativeCurvatures = 0;
}

bool TruncatedNewton::isFinite() const
{
    // One sum covers the whole gradient: a NaN or infinite component makes it not finite.
    return std::isfinite(record.energy) && std::isfinite(pairedDot(g, g));
}

bool TruncatedNewton::startsAtMinimum() const
{
    return isFinite() && record.progress.gradient.rmsComponent < 1e-5 * thresholds().largestGradient;
}

Status TruncatedNewton::run(int& cycleCount)
{
    std::optional<Status> end;
    if (!isFinite())
        end = lineSearchFailed;
    // The count is tested before it goes up, so from 0 a limit of 0 still gives one cycle, the one
    // that only checks the Hessian.
    while (!end && cycleCount <= settings.maxCycles) {
        record.cycle = ++cycleCount;
        end = cycle();
    }

    const Status status = end.value_or(Status::Ok);
    const bool cutShort = failed(status) && status != lineSearchFailed;
    // Once the count reaches the limit, Ok and lineSearchFailed both become cycleLimitReached;
    // other failures pass unchanged.
    if (cutShort || cycleCount < settings.maxCycles || settings.maxCycles == 0)
        return status;
    if (conditions.printLevel != 0 && settings.maxCycles > 1)
        ZQ_printf("\n !! Maximum iterations reached.  Increase OPTCYCLE=\n");
    return cycleLimitReached;
}

/// Answers the status if this cycle is the last.
std::optional<Status> TruncatedNewton::cycle()
{
    findDirection();
    if (landscape.stopRequested())
        return terminationRequested;
    innerTotal += record.inner.iterations;
    // Has to follow findDirection, which takes the last energy change from the old value, and
    // precede searchLine, which replaces record.energy.
    previousEnergy = record.energy;
    if (settings.maxCycles == 0) // a check of the Hessian, which moves nothing
        return Status::Ok;

    searchLine();
    if (!isFinite())
        return lineSearchFailed;
    measure();
    record.marks = convergence.judge(record.cycle, record.energy, record.progress, record.line.code);
    record.score = convergence.score();
    // A true answer sets the limit to 2, so from cycle 3 on the loop in run stops after this
    // cycle.
    if (landscape.report(x, record))
        settings.maxCycles = 2;

    if (convergence.isMet() && !lineCode::isStuck(record.line.code))
        return Status::Ok;
    if (keepsFailing()) {
        if (conditions.printLevel >= 3)
            ZQ_printf("  Too many line-search failues\n");
        // A gradient that meets its mark turns repeated failure into success.
        return record.marks.gradient() ? Status::Ok : lineSearchFailed;
    }
    if (const Status status = renewHessian(); failed(status))
        return status;
    return std::nullopt;
}

void TruncatedNewton::findDirection()
{
    // After a useless direction the plain step is used only while the pattern is unchanged; a new
    // pattern gives the usual method another try.
    const bool startAfresh = calledDirectionUseless(record.line.code) && !record.newPattern;
    const InnerSettings inner{.method = startAfresh ? InnerMethod::singlePlainStep : settings.method,
                              .maxIterations = innerIterationLimit(static_cast<int>(x.size())),
                              .truncation = settings.truncation,
                              .forcing = 0.05,
                              .lastEnergyChange = record.energy - previousEnergy,
                              .rigidMotion = conditions.rigidMotion,
                              .printLevel = conditions.printLevel};
    record.inner = findNewtonDirection(landscape, x, g, work.direction, inner, work.inner);
}

void TruncatedNewton::searchLine()
{
    const Vector d = work.direction;
    landscape.constrain(d);
    // Measured after constrain, which may alter d. A reach of 4 is scaled down to 1 and allows a
    // step of 1.5; a reach of 0.5 is kept and allows a step of 3. Both let the farthest atom move
    // 1.5 A.
    const double reach = std::sqrt(largestTripleSquared(d));
    if (reach > longestFirstMove)
        scale(d, longestFirstMove / reach);

    constexpr double usualDecrease = 1e-4;
    // A small expected drop sets its own tolerance: 1e-6 gives 5e-6, while 1e-4 or more, or no
    // drop at all, gives 1e-4.
    const double expectedDrop = -record.inner.modelValue;
    const LineSettings line{.maxStep = longestMove / std::min(reach, longestFirstMove),
                            .decreaseTol = expectedDrop > 0 && expectedDrop < usualDecrease ? 5 * expectedDrop
                                                                                            : usualDecrease,
                            .curvatureTol = 0.15,
                            .noise = energyNoise(conditions.noisyEnergy),
                            .maxEvals = 8,
                            .printLevel = conditions.printLevel};
    const LineResult unmoved{.code = lineCode::refused, .energy = record.energy};
    record.line =
        searchCurved(landscape.path(), {x, g, d, work.lineStart}, record.energy, line).value_or(unmoved);
    record.energy = record.line.energy;
}

void TruncatedNewton::measure()
{
    Progress& progress = record.progress;
    progress = {.energyDrop = previousEnergy - record.energy,
                .position = sizeOf(x),
                .gradient = sizeOf(g),
                .largestMove = record.line.step * std::sqrt(largestTripleSquared(work.direction)),
                .moveMeasure = record.line.step * pairedDot(work.direction, work.direction),
                .change = landscape.measureChange(x)};
    // Bond changes above 1 give way to the move measures computed just before.
    if (progress.change.maxBond > 1) {
        progress.change.maxBond = progress.largestMove;
        progress.change.rmsBond = progress.moveMeasure;
    }
    movedSinceRefresh += progress.largestMove;
}

/// Counts the searches that got stuck or hardly moved; a real step forgives them all.
bool TruncatedNewton::keepsFailing()
{
    const bool stuck = lineCode::isStuck(record.line.code);
    if (stuck) {
        if (conditions.printLevel >= 4)
            ZQ_printf("  Error in Line search\n");
        // A second stuck search in a row counts double. If each also hardly moves, the test below
        // adds 1 more, and the count runs 2, 5, 8, 11, so the fourth ends the run.
        failures += lastSearchFailed ? 2 : 1;
    }
    lastSearchFailed = stuck;

    const double moveSquared = square(record.progress.largestMove);
    const double toleranceSquared = square(settings.tolerances.geometry);
    // As lengths, the two bounds are about 3.2e-5 and 3.2e-3 of the geometry tolerance; a move
    // between them leaves the count alone.
    if (moveSquared <= 1e-9 * toleranceSquared)
        ++failures;
    else if (moveSquared >= 1e-5 * toleranceSquared)
        failures = 0;
    return failures > 10;
}

Status TruncatedNewton::renewHessian()
{
    const double farEnough = record.line.code < 0 ? 0.1 : 2.5; // A
    // A hessRefresh of 1 or below 0 reclassifies at each renewal, 0 does not, and larger values
    // wait until the summed moves pass farEnough, which is shorter after a negative line code.
    const bool reclassify = settings.method > 0 && settings.hessRefresh != 0 &&
                            (settings.hessRefresh <= 1 || movedSinceRefresh > farEnough);
    if (reclassify)
        movedSinceRefresh = 0;

    const Landscape::Update update = landscape.renewHessian(x, g, reclassify);
    record.energy = update.energy;
    record.newPattern = update.newPattern;
    // A failure of the renewal itself takes precedence over an energy or gradient that is not
    // finite.
    return failed(update.status) || isFinite() ? update.status : lineSearchFailed;
}

} // namespace zq
