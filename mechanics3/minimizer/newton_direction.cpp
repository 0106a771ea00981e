/*
 * Solves H d = -g roughly for one Newton cycle, with an outer loop and a plainer nested one that
 * can precondition it. Both drive a ConjugateGradients state in a fixed order: form Hp, let
 * measureCurvature approve p, advance x and r, test the new residual and model, then renew z and
 * turn p. A step ends the loop by answering a Stop, whose code decides whether x is kept or
 * repaired and rescaled. The outer loop can replace the short recurrence by a Krylov basis.
 * Scratch belongs to the caller, and InnerWork also carries the count of negative curvatures
 * between calls.
 */
#include "mechanics3/minimizer/newton_direction.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/minimizer/minimizer_report.hpp"
#include "mechanics3/minimizer/packed_solve.hpp"
#include "mechanics3/minimizer/rigid_motion.hpp"
#include "mechanics3/minimizer/vector_passes.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zq {
namespace {

/// An inner code once the iteration has to end.
using Stop = std::optional<int>;

/// The recurrences for H x = b from x = 0; their users decide how to precondition and when to stop.
struct ConjugateGradients {
    NewtonSystem& system;
    // Declared ahead of the scratch views because sized reads its length while they are being
    // built.
    const Vector x;
    Vector b, r, z, p, Hp;
    int iterations = 0;
    double rz = 0, curvature = 0;
    double residualNorm = -1;
    double model = 0, previousModel = 0;
    /// r z as the last turn found it; neither changes before the next curvature is measured.
    std::optional<double> rzOfTurn;
    /// z stands for r itself, unpreconditioned, and is not written; r r is then r z.
    bool zIsResidual = false;
    double rr = 0; ///< of the last step

    // The vectors in `work` must outlive this object and keep their size during a solve, since b
    // to Hp are views into them. The sign is -1 when the right side is a gradient and 1 when it is
    // used as given.
    ConjugateGradients(NewtonSystem& equations, ConstVector rightSide, double sign, Vector solution,
                       CgVectors& work)
        : system(equations), x(solution), b(sized(work.b)), r(sized(work.residual)),
          z(sized(work.preconditioned)), p(sized(work.direction)), Hp(sized(work.product))
    {
        startIteration(rightSide, sign, x, b, r, z, p);
    }

    Vector sized(std::vector<double>& vector) const
    {
        vector.resize(x.size());
        return vector;
    }

    /// Given Hp, tells whether the model curves upward along p.
    bool measureCurvature()
    {
        // After a turn its product is reused, otherwise it is formed from r and z. Resetting it
        // keeps a stale value from reaching a later step.
        rz = rzOfTurn ? *rzOfTurn : pairedDot(r, z);
        rzOfTurn.reset();
        const TwoSums sums = curvatureSums(p, Hp);
        curvature = sums.pHp;
        // The bound is relative to p p, so the length of p does not matter: with p p = 4, p H p
        // must exceed 4e-6. A NaN fails the comparison too and ends the solve as negative
        // curvature.
        return curvature > 1e-6 * sums.pp;
    }

    // Needs a curvature that measureCurvature has just accepted, because it divides by it.
    void advance()
    {
        const StepSums sums = takeStep(x, r, rz / curvature, -rz / curvature, p, Hp, b);
        rr = sums.rr;
        count(sums.rr, sums.rx, sums.bx);
    }

    // For a caller that has rebuilt x and r itself, as KrylovBasis does, and so has no sums from a
    // step.
    void countIteration() { count(normSquared(r), dot(r, x), dot(b, x)); }

    // For H = 2, b = 4 and x = 2 the residual is 0 and the model is -(0 + 8) / 2 = -4, the same as
    // 2 * 4 / 2 - 8. The old model is saved first because the truncation tests compare the two.
    void count(double residualSquared, double rx, double bx)
    {
        ++iterations;
        residualNorm = std::sqrt(residualSquared);
        previousModel = model;
        // x H x / 2 - b x, with H x = b - r. A changing preconditioner leaves r x far from zero.
        model = -0.5 * (rx + bx);
    }

    // In exact arithmetic and with a fixed preconditioner each step lowers the model, so a rise
    // shows that the recurrences have lost accuracy.
    bool modelRose() const { return model > previousModel; }
    /// The test of Nash and Sofer (Oper. Res. Lett. 9, 219).
    bool modelLevelledOff() const { return iterations * (1 - previousModel / model) < 0.5; }

    /// Given the new z, makes the next direction.
    Stop turn()
    {
        const double next = zIsResidual ? rr : pairedDot(r, z);
        // The negated comparison stops on a NaN as well as on a product smaller than 1e-16 in
        // size, by which the following turn would have to divide.
        if (!(next * next >= 1e-32))
            return innerCode::smallDirection;
        turnDirection(p, zIsResidual ? ConstVector(r) : ConstVector(z), next / rz);
        rzOfTurn = next;
        return std::nullopt;
    }

    /// Makes x point downhill and answers the Newton step along it, or nothing where it curves downward.
    std::optional<double> newtonStepDownhill()
    {
        double bx = dot(b, x);
        // An x that is zero, uphill or NaN gives way to b, so a solve that stopped before its
        // first step still yields a direction.
        if (!(bx > 0)) {
            assign(x, b);
            bx = dot(b, x);
        }
        system.multiply(x, Hp);
        const double xHx = dot(x, Hp);
        return xHx > 1e-32 ? std::optional(bx / xHx) : std::nullopt;
    }
};

/// Cuts a direction whose longest move, `reachSquared`, is above 1 A down to 0.5 A.
void limitReach(Vector d, double reachSquared)
{
    // A longest move of 2 A arrives as 4 and gives the factor 0.25, which leaves 0.5 A; one of
    // exactly 1 A is not cut.
    if (reachSquared > 1)
        scale(d, 0.5 / std::sqrt(reachSquared));
}

/// Keeps every direction, and solves the equations exactly within their span.
class KrylovBasis {
public:
    // Adds cg.p to the basis, solves PᵀHP w = Pᵀb and rebuilds the iterate from w. This does not
    // rely on the directions being conjugate, at the cost of two stored vectors and a larger
    // system with each iteration.
    Stop advance(ConjugateGradients& cg)
    {
        // Copies are needed because cg overwrites p and Hp in the next iteration. The push
        // precedes the loop below so that the new column includes its diagonal: a third direction
        // adds three products, which makes six in the packed triangle.
        directions.push_back({{cg.p.begin(), cg.p.end()}, {cg.Hp.begin(), cg.Hp.end()}, 1 / norm(cg.p)});
        rightSide.push_back(dot(cg.p, cg.b));
        for (const Direction& earlier : directions)
            projected.push_back(dot(earlier.p, cg.Hp));

        const int order = static_cast<int>(directions.size());
        std::vector<double> factor(projected.size());
        std::vector<int> pivots(order);
        weights.resize(order);
        if (solv_sym(order, projected.data(), weights.data(), rightSide.data(), factor.data(), pivots.data()))
            return innerCode::krylovSingular;

        // A new direction can change all the weights, so x and r are summed afresh. The residual
        // needs no further product with H, as r = b - HP w.
        std::ranges::fill(cg.x, 0);
        assign(cg.r, cg.b);
        for (int j = 0; j < order; ++j) {
            addScaled(cg.x, weights[j], directions[j].p);
            addScaled(cg.r, -weights[j], directions[j].Hp);
        }
        cg.countIteration();
        return std::nullopt;
    }

    Stop turn(ConjugateGradients& cg) const
    {
        assign(cg.p, cg.z);
        for (const Direction& earlier : directions)
            addScaled(cg.p, -dot(earlier.Hp, cg.z) * square(earlier.scale), earlier.p);
        // These are squared lengths, so p counts as new while it is longer than about 1.4e-4 of z.
        const bool isNew = normSquared(cg.p) > 2e-8 * normSquared(cg.z);
        return isNew ? Stop{} : innerCode::krylovExhausted;
    }

    std::vector<double> scaledWeights() const
    {
        std::vector<double> scaled(weights.size());
        for (std::size_t j = 0; j < weights.size(); ++j)
            scaled[j] = directions[j].scale * weights[j];
        return scaled;
    }

private:
    struct Direction {
        std::vector<double> p, Hp;
        double scale;
    };

    std::vector<Direction> directions;
    std::vector<double> projected; ///< the packed upper triangle of PᵀHP
    std::vector<double> rightSide, weights;
};

// A negative method means one step, whatever maxIterations says.
int iterationLimit(const InnerSettings& settings)
{
    return settings.method < 0 ? 1 : settings.maxIterations;
}

class InnerLoop {
public:
    InnerLoop(NewtonSystem& system, ConstVector x, ConstVector g, Vector d,
              const InnerSettings& innerSettings, InnerWork& innerWork)
        : settings(innerSettings), method(settings.method), work(innerWork), cg(system, g, -1, d, work.main),
          n(static_cast<int>(g.size())), gradientNorm(std::sqrt(pairedNormSquared(g)))
    {
        const std::span<const Vec3> points = triplesOf(x);
        if (settings.rigidMotion == RigidMotion::Free)
            projector.emplace(points, centroid(points), work.arms);
        if (method.has(InnerFlag::Krylov))
            krylov.emplace();
    }

    InnerResult run()
    {
        chooseFirstDirection();
        Stop stop;
        if (iterationLimit(settings) <= 0)
            stop = innerCode::iterationLimit;
        // Tests whether a code is present, not its value: truncated is 0 and still ends the loop.
        while (!stop)
            stop = iterate();
        if (settings.printLevel >= 5 && stop != innerCode::truncated)
            printInnerEnd(*stop);

        // Has to precede the result, because it may replace and rescale x. The lengths then
        // describe the direction handed back, while residual and model remain those of the last
        // iterate.
        const int code = finish(*stop);
        return {.code = code,
                .iterations = cg.iterations,
                .nestedIterations = nestedTotal,
                .relativeResidual = cg.residualNorm / gradientNorm,
                .modelValue = cg.model,
                .lengthSquared = pairedNormSquared(cg.x),
                .largestMoveSquared = largestTripleSquared(cg.x)};
    }

private:
    // Shifting or turning a free molecule costs no energy, so H has next to no curvature along
    // such motions and a step could grow very long there. Without a projector v is left alone.
    void removeRigidMotion(Vector v) const
    {
        if (projector)
            projector->project(triplesOf(v));
    }

    /// A factor with raised pivots is trusted for the first direction only by the plainest method.
    void chooseFirstDirection()
    {
        // A positive method makes the factor once, here; the later solves, nested ones included,
        // rely on it.
        const bool preconditioned = settings.method > 0;
        const int flag = preconditioned ? cg.system.factor() : 0;
        if (flag > 0)
            ZQ_printf("Insufficient storage for sparse array (1)[%d:%dN+%d]\n", flag, flag / n, flag % n);
        if (preconditioned && !krylov &&
            (flag == 0 || (flag < 0 && settings.method == InnerMethod::plainPreconditioned)))
            cg.system.solve(cg.r, cg.z);
        removeRigidMotion(cg.z);

        // Rejects a z longer than about 3.2 times the gradient: for a norm of 2, its squared
        // length may reach 40. z is replaced and not just p, since the first measureCurvature
        // takes r z from it.
        if (pairedNormSquared(cg.z) > 10 * square(gradientNorm))
            assign(cg.z, cg.r);
        assign(cg.p, cg.z);
    }

    Stop iterate()
    {
        if (method.has(InnerFlag::DifferenceProducts))
            cg.system.multiplyByDifference(cg.p, cg.Hp, differenceStep);
        else
            cg.system.multiply(cg.p, cg.Hp);
        // On this exit x is still the iterate of the step before, or zero in the first iteration,
        // and no step is counted.
        if (!cg.measureCurvature())
            return innerCode::negativeCurvature;

        if (!krylov)
            cg.advance();
        else if (const Stop stop = krylov->advance(cg))
            return stop;
        if (settings.printLevel >= 4)
            printIteration();

        // Testing before preconditioning spares a finished solve the cost of another z.
        if (const Stop stop = truncate())
            return stop;
        if (cg.iterations >= iterationLimit(settings))
            return innerCode::iterationLimit;
        if (const Stop stop = precondition())
            return stop;
        return krylov ? krylov->turn(cg) : cg.turn();
    }

    Stop truncate()
    {
        constexpr int patience = 3;
        if (settings.truncation == Truncation::Residual) {
            // With a norm of 0.2 and a forcing of 0.5 the target is 0.2 * 0.2 = 0.04. Once the
            // norm is below the forcing, the target shrinks with its square.
            const double target = gradientNorm * std::min(gradientNorm, settings.forcing);
            return cg.residualNorm < target ? innerCode::truncated : Stop{};
        }
        // A rise ends the solve at once if the residual norm is already below 1, otherwise at the
        // third bad check. Rises and levelled-off models share one count, which a step with
        // neither sets back to 0.
        if (cg.modelRose()) {
            const bool nearlySolved = cg.residualNorm > 0 && cg.residualNorm < 1;
            return ++badChecks >= patience || nearlySolved ? innerCode::diverging : Stop{};
        }
        // At iteration 10 a model going from -96 to -100 measures 10 * 0.04 = 0.4, which is below
        // 0.5 and counts as level.
        if (cg.modelLevelledOff())
            return ++badChecks >= patience ? innerCode::truncated : Stop{};

        badChecks = 0;
        if (cg.iterations < 3)
            return std::nullopt;
        if (settings.truncation == Truncation::ModelOrResidual &&
            cg.residualNorm < settings.forcing * gradientNorm)
            return innerCode::smallResidual;
        // After a cycle that lowered the energy by 2, a model below -3 is enough. A last change of
        // 0 or more switches this test off.
        if (settings.lastEnergyChange < 0 && cg.model < 1.5 * settings.lastEnergyChange)
            return innerCode::enoughDecrease;
        return std::nullopt;
    }

    Stop precondition()
    {
        // Set anew on each pass, because a method that solves every other iteration alternates:
        // after step 1 z stands for r, after step 2 the solve writes it.
        cg.zIsResidual = false;
        const Preconditioning kind = method.preconditioning();
        if (kind == Preconditioning::NestedSolve) {
            const InnerSettings inner{.method = InnerMethod::plainPreconditioned,
                                      .maxIterations = settings.maxIterations,
                                      .forcing = 0.1};
            // The nested solve needs scratch of its own, as r and z here are its right side and
            // its solution. Its z is used whatever code it ends with.
            nested = solveNested(cg.system, cg.r, cg.z, inner, work.nested);
            nestedTotal += nested.iterations;
        } else if (kind == Preconditioning::EveryIteration ||
                   (kind == Preconditioning::EveryOtherIteration && cg.iterations % 2 == 0)) {
            if (const int flag = cg.system.solve(cg.r, cg.z); flag > 0) {
                ZQ_printf("Insufficient storage for sparse array (2)[%d,%d,%d]\n", flag, flag / n, flag % n);
                return innerCode::outOfStorage;
            }
            removeRigidMotion(cg.z);
        } else if (krylov) {
            // The basis reads z itself when it turns, so here the copy cannot be skipped.
            assign(cg.z, cg.r);
        } else {
            cg.zIsResidual = true;
        }
        return std::nullopt;
    }

    /// Tries steepest descent, the iterate so far and the downward-curving direction in turn.
    int remedyNegativeCurvature()
    {
        int& count = work.negativeCurvatures;
        // Successive calls with the same work count 1, 2, 0. With at most one step done they
        // answer 11 for b, 21 for x as it stands and 1 for p; after more steps, 12, 22 and 2.
        count = count >= 2 ? 0 : count + 1;
        if (count != 2)
            assign(cg.x, count == 1 ? cg.b : cg.p);
        return (cg.iterations <= 1 ? 1 : 2) + 10 * count;
    }

    int finish(int code)
    {
        const bool ranOut = code == innerCode::iterationLimit || code == innerCode::diverging;
        if (code == innerCode::truncated || (ranOut && cg.residualNorm < 5 * gradientNorm))
            return code;
        if (code == innerCode::negativeCurvature)
            code = remedyNegativeCurvature();
        // Where x curves downward there is no Newton step, so x keeps its length until the cut
        // below.
        scale(cg.x, cg.newtonStepDownhill().value_or(1));
        limitReach(cg.x, largestTripleSquared(cg.x));
        return code;
    }

    void printIteration() const
    {
        printInnerIteration(
            {.iteration = cg.iterations,
             .model = cg.model,
             .relativeResidual = cg.residualNorm / gradientNorm,
             .residual = cg.residualNorm,
             .nestedIterations = nested.iterations,
             .nestedCode = nested.code,
             .krylovWeights = krylov ? std::optional(krylov->scaledWeights()) : std::nullopt});
    }

    const InnerSettings& settings;
    const InnerMethod method;
    InnerWork& work;
    ConjugateGradients cg;
    const int n;
    const double gradientNorm;

    std::optional<RigidProjector> projector;
    std::optional<KrylovBasis> krylov;
    // Not positive, so the first difference product chooses a step and later ones in this solve
    // reuse it.
    double differenceStep = -1;
    int badChecks = 0;
    InnerResult nested{.code = -1, .iterations = -1}; ///< the last such solve
    int nestedTotal = 0;
};

class NestedLoop {
public:
    NestedLoop(NewtonSystem& system, ConstVector b, Vector z, const InnerSettings& innerSettings,
               CgVectors& work)
        : settings(innerSettings), cg(system, b, 1, z, work), tolerance(settings.forcing),
          reference(pairedNormSquared(b))
    {
    }

    InnerResult run()
    {
        Stop stop;
        if (iterationLimit(settings) <= 0)
            stop = innerCode::iterationLimit;
        while (!stop)
            stop = iterate();

        InnerResult result{.code = *stop, .iterations = cg.iterations};
        // With a reference of 8, an iterate stopped by the limit is kept if its squared residual
        // is below 4.
        const bool halved = square(cg.residualNorm) < 0.5 * reference;
        if (stop == innerCode::truncated || (stop == innerCode::iterationLimit && halved)) {
            result.largestMoveSquared = largestTripleSquared(cg.x);
        } else {
            if (stop == innerCode::negativeCurvature)
                result.code = remedyNegativeCurvature();
            result.largestMoveSquared = rescale();
        }
        result.lengthSquared = pairedNormSquared(cg.x);
        return result;
    }

private:
    Stop iterate()
    {
        cg.system.multiply(cg.p, cg.Hp);
        if (!cg.measureCurvature())
            return innerCode::negativeCurvature;
        cg.advance();
        if (const Stop stop = truncate())
            return stop;
        if (cg.iterations >= iterationLimit(settings))
            return innerCode::iterationLimit;

        if (settings.method <= 0) {
            assign(cg.z, cg.r);
        } else if (const int flag = cg.system.solve(cg.r, cg.z); flag > 0) {
            const int n = static_cast<int>(cg.x.size());
            ZQ_printf("Insufficient storage fo rsparse array (2)[%d,%d,%d]\n", flag, flag / n, flag % n);
            return innerCode::outOfStorage;
        } else {
            reference = cg.rz;
        }
        return cg.turn();
    }

    Stop truncate()
    {
        if (settings.truncation == Truncation::Residual)
            tolerance = std::min(reference, tolerance);
        else if (cg.modelRose())
            return innerCode::diverging;
        else if (cg.modelLevelledOff())
            return innerCode::truncated;
        // With a tolerance of 0.1 and a reference of 4, the squared residual must fall below 0.4.
        const bool small = square(cg.residualNorm) < tolerance * reference;
        return small && settings.truncation != Truncation::Model ? innerCode::truncated : Stop{};
    }

    /// The iteration count stands in for a memory of the remedies tried before.
    int remedyNegativeCurvature()
    {
        // Up to one step x becomes b; from 2 to 4 it stays, from 5 to 9 it is b, from 10 to 14 it
        // stays, from 15 to 19 it is p, from 20 to 24 it is b, and beyond that it stays.
        const int turn = cg.iterations / 5;
        if (turn == 3)
            assign(cg.x, cg.p);
        else if (cg.iterations <= 1 || turn == 1 || turn == 4)
            assign(cg.x, cg.b);
        return cg.iterations <= 1 ? 1 : 2;
    }

    /// Answers the measure of the longest move, as it was before any cut.
    double rescale()
    {
        const std::optional<double> step = cg.newtonStepDownhill();
        const double factor = step ? *step / norm(cg.x) : 1;
        const double reachSquared = factor * largestTripleSquared(cg.x);
        scale(cg.x, factor);
        limitReach(cg.x, reachSquared);
        return reachSquared;
    }

    const InnerSettings& settings;
    ConjugateGradients cg;
    double tolerance;
    double reference; ///< what the squared residual is held against
};

} // namespace

InnerResult findNewtonDirection(NewtonSystem& system, ConstVector x, ConstVector g, Vector d,
                                const InnerSettings& settings, InnerWork& work)
{
    return InnerLoop(system, x, g, d, settings, work).run();
}

// For a positive method the system must already hold its factor, since nothing in this solve calls
// factor.
InnerResult solveNested(NewtonSystem& system, ConstVector b, Vector z, const InnerSettings& settings,
                        CgVectors& work)
{
    return NestedLoop(system, b, z, settings, work).run();
}

} // namespace zq
