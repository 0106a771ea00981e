/*
 * Solves H z = -g roughly by preconditioned conjugate gradients, with Hessian products from the
 * caller's routine or from differences of gradients. inner_ gathers its loose arguments into a
 * TensorLoop, whose run calls start to reset the iterate and iterate for one product and step,
 * until an End other than Restart comes back. TensorTerm can add a third-order correction to a
 * product before its curvature is judged. After a failure the iterate may give way to another
 * direction. Tolerances are globals, and the base step of ourhdp_ lasts from call to call on its
 * thread.
 */
#include "mechanics3/minimizer/tensor_inner_loop.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/minimizer/hessian_product.hpp"
#include "mechanics3/minimizer/rigid_motion.hpp"
#include "mechanics3/minimizer/scalar_solver.hpp"
#include "mechanics3/molecule/soft_kill.hpp"

#include <zqmin/records/energy.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

using namespace zq;

MmInnerLoopTolerances _tn002_{};
MmDifferenceSteps _tn006_{};

namespace zq {

namespace {

/// The caller's two ways to a Hessian product.
struct Products {
    int n;
    const double *x, *g, *accuracy;
    const int* corrections;
    const double *U, *V;
    void* context;
    EnergyRoutine energy;
    ProductRoutine product;
    std::vector<double> displaced = std::vector<double>(std::max(n, 0));
    // Stays 0 until the first difference of this solve, which makes ourhdp_ choose a base step;
    // later differences keep that step.
    int differenced = 0;

    void analytic(ConstVector v, Vector Hv) const
    {
        product(&n, v.data(), Hv.data(), x, g, context);
        // The diagonal correction is added only here, so products by differences go without it.
        correcthd_(&n, Hv.data(), v.data(), corrections, U, V);
    }

    void multiply(ConstVector v, Vector Hv, bool byDifference)
    {
        if (!byDifference)
            return analytic(v, Hv);
        ourhdp_(&n, v.data(), Hv.data(), x, g, displaced.data(), &differenced, accuracy, context, energy);
        differenced = 1;
    }
};

/// The third-order term that makes the model fit the previous point too.
struct TensorTerm {
    bool wanted;
    double energyChange;
    ConstVector s, previousGradient;
    Vector Hs, T;
    bool active = false;

    // Builds T from what the quadratic model misses in the previous point's energy and gradient.
    // The product made here is not counted as an iteration. A squared step length up to 1e-36 is
    // passed over, since ss is a divisor below.
    void fit(Products& products, ConstVector g, bool byDifference)
    {
        const double ss = wanted ? normSquared(s) : 0;
        if (ss <= 1e-36)
            return;
        products.multiply(s, Hs, byDifference);
        const double misfit = energyChange - dot(g, s) - 0.5 * dot(s, Hs);
        for (std::size_t j = 0; j < T.size(); ++j)
            T[j] = 20 * (previousGradient[j] - g[j] - Hs[j] - misfit * s[j] / (3 * ss));
        // The curvature along s has to match the misfit: with ss = 0.04 and a misfit of 0.5, s.Hs
        // must reach 0.02 in size. A NaN fails the test and leaves the term off.
        active = std::abs(dot(s, Hs)) >= ss * std::abs(misfit);
    }

    /// Answers whether its part of p.Hp exceeds the rest.
    bool addTo(Vector Hp, ConstVector p) const
    {
        if (!active)
            return false;
        // Taken before Hp changes. The additions bring a*a*b/2 and a*a*b to p.Hp, hence the 1.5
        // below: a = 2 and b = 1 add 6, which exceeds a plain curvature of 5.
        const double a = dot(s, p), b = dot(T, p), plain = dot(p, Hp);
        addScaled(Hp, a * a / 2, T);
        addScaled(Hp, a * b, s);
        return 1.5 * a * a * b > plain;
    }
};

/// The caller's `mode`: how Hessian products are made, and when differences of gradients take over.
struct ProductMode {
    int code; ///< below 0 no iteration; 0 the product routine; 1 to 3 that at first; from 4 differences

    bool iterates() const { return code >= 0; }
    bool differencesOnly() const { return code >= 4; }
    bool fitsTensorByDifferences() const { return code >= 3; }
    /// Running out of iterations turns to differences for a few more.
    bool extendsAtLimit() const { return code >= 3; }
    /// Negative curvature is checked again by differences.
    bool doubtsCurvature() const { return code == 1 || code == 2; }
    /// Convergence is checked again by differences.
    bool doubtsConvergence() const { return code >= 2; }
    /// What a fallback direction of long moves is cut down by, besides to 0.5 of its longest.
    float fallbackCut() const { return code >= 2 ? 0.01f : code == 1 ? 0.1f : 1; }
};

/// The caller's `testKind`: what ends the iteration.
struct StopTest {
    int code;

    bool byModel() const { return code == 1 || code == 2; }
    /// A rising model ends it even where it has levelled off.
    bool endsOnAnyRise() const { return code == 2; }
    /// The residual is held against the tolerance alone, not also against the forcing divisor.
    bool byToleranceAlone() const { return code == -1; }
};

/// The host's choice of the direction returned after a failure. From 10 on it takes turns through 10 to 12.
struct FinalDirection {
    int selector;

    bool takesTurns() const { return selector >= 10; }
    int nextTurn() const { return selector >= 12 ? 10 : selector + 1; }
    /// After at most one product: the last conjugate direction, else the residual.
    bool earlyLastDirection() const { return selector == 11 || (selector >= 4 && selector <= 9); }
    /// After more products, the first that applies: steepest descent, or the last conjugate direction.
    bool lateSteepestDescent() const { return selector == 0 || selector == 3; }
    bool lateLastDirection() const { return selector == 2 || selector == 5 || selector == 11; }
};

// Converged to TensorDominates leave as the caller's status, 0 and 3 to 5, so their values are
// fixed. NegativeCurvature becomes 1 or 2 and Killed becomes 3; NoStorage and Restart are not
// passed out.
enum class End {
    NegativeCurvature = -1,
    Converged = 0,
    Limit = 3,
    Diverging,
    TensorDominates,
    Killed,
    NoStorage,
    Restart,
};

// The state of one solve. r follows -g - Hz by updates rather than fresh products, w is r after
// preconditioning, and p is the direction to multiply next. A restart does not reset count, so the
// limit covers the whole solve.
struct TensorLoop {
    Products products;
    TensorTerm tensor;
    std::optional<ScalarSolver> solver;
    bool factored;
    ProductMode mode;
    StopTest test;
    int projectionMode, forcingDivisor, limit;
    ConstVector g;
    Vector z, r, p, Hp, w;
    Vector unitZ, unitHz; ///< empty when not wanted

    int count = 0;
    bool secondStage = false; ///< products are now differences
    /// The residual met its test once, and the iteration goes on only to check that by differences.
    bool metTheTest = false;
    double previousModel = 0;

    // Restart doubles as the opening state, so start runs first. With a mode below 0 or too little
    // storage, status keeps the value it came with.
    void run(int& status)
    {
        if (!mode.iterates()) {
            assign(z, g, -1);
            return rescale();
        }
        std::optional<End> end = End::Restart;
        while (!end || end == End::Restart)
            end = end ? start() : iterate();
        if (end == End::NoStorage)
            return;

        status = end == End::Killed              ? static_cast<int>(End::Limit)
                 : end == End::NegativeCurvature ? (count <= 1 ? 1 : 2)
                                                 : static_cast<int>(*end);
        if (end == End::Killed)
            return;
        // A z shorter than about 1.8e-4 is also rescaled: the test takes the fourth power of the
        // length, and 1.8e-4 to the fourth is about 1e-15.
        const bool replaced = end != End::Converged && replaceDirection(*end);
        if (replaced || square(normSquared(z)) < 1e-15)
            return rescale();
        // Since r is -g - Hz, the negated sum of r and g gives Hz without another product. This
        // holds only for the loop's own iterate, so a replaced z has to go through rescale.
        assignStep(Hp, r, 1, g);
        scale(Hp, -1);
        handOutUnitVectors(norm(z));
    }

    // Puts the preconditioned r into w. Only a positive FLAG is a failure; a negative one means
    // done with a raised pivot. Without a solver w is a copy of r and no projection is made.
    bool precondition(SolverPath path, std::optional<int> projection)
    {
        thread_local double centre[3];
        thread_local int projectionState = 0;
        if (!solver) {
            assign(w, r);
            return true;
        }
        if ((*solver)(path, r.data(), w.data()) > 0)
            return false;
        if (projection)
            project6_(&products.n, products.x, w.data(), centre, &projectionState, &*projection);
        return true;
    }

    std::optional<End> start()
    {
        std::ranges::fill(z, 0);
        assign(r, g, -1);
        previousModel = 0;
        // iterate only solves with the factor, so it has to be made here unless the caller brings
        // one. A restart makes it again.
        if (!precondition(factored ? SolverPath::Solve : SolverPath::FactorAndSolve, projectionMode)) {
            ZQ_printf("Insufficient storage for sparse array (1)\n");
            return End::NoStorage;
        }
        tensor.fit(products, g, mode.fitsTensorByDifferences());
        assign(p, w);
        return std::nullopt;
    }

    /// Answers whether the second stage was still to come.
    bool beginSecondStage() { return !std::exchange(secondStage, true); }

    // One conjugate gradient step; an empty answer means go on. When the curvature check fails, z,
    // r, p and w have not moved yet, so the same direction can be multiplied again.
    std::optional<End> iterate()
    {
        if (count >= limit) {
            if (!mode.extendsAtLimit() || !beginSecondStage())
                return End::Limit;
            // Adds two and a tenth, so 50 becomes 57. beginSecondStage answers true once per
            // solve, so the limit is not extended twice, nor after another check has switched to
            // differences.
            limit = static_cast<int>(static_cast<float>(limit + 2) + 0.1f * static_cast<float>(limit));
        }
        if (immediateStopRequested())
            return End::Killed;

        products.multiply(p, Hp, mode.differencesOnly() || secondStage);
        ++count;
        const bool tensorDominates = tensor.addTo(Hp, p);
        // rw is needed after r and w have been overwritten, as the divisor in the next direction.
        const double curvature = dot(p, Hp), rw = dot(r, w);
        // The negated comparison sends a NaN this way too. Once the residual has met its test,
        // poor curvature no longer undoes that.
        if (!(curvature > _tn002_.curvature * normSquared(p)))
            return metTheTest ? End::Converged : doubtCurvature();
        addScaled(z, rw / curvature, p);
        addScaled(r, -rw / curvature, Hp);
        if (const std::optional<End> end = test.byModel() ? testModel(tensorDominates) : testResidual())
            return end;

        const bool projects = projectionMode != projection::offThroughout;
        if (!precondition(SolverPath::Solve, projects ? std::optional(projection::asBefore) : std::nullopt)) {
            ZQ_printf("Insufficient storage for sparse array (2)\n");
            return End::NoStorage;
        }
        // A residual that vanishes on the check leaves nothing to check with: the solve is done.
        if (dot(r, w) == 0)
            return metTheTest ? End::Converged : End::NegativeCurvature;
        assignStep(p, w, dot(r, w) / rw, p);
        return std::nullopt;
    }

    std::optional<End> doubtCurvature()
    {
        if (!mode.doubtsCurvature() || !beginSecondStage())
            return End::NegativeCurvature;
        // With a limit of 100 and 20 products made, the limit falls to 40.
        limit = std::min(limit, static_cast<int>(0.1 * limit + count + 10));
        // At a multiple of 4 the solve starts over from z = 0; otherwise iterate repeats the
        // product for the same p, now by differences.
        return count % 4 == 0 ? std::optional(End::Restart) : std::nullopt;
    }

    std::optional<End> testModel(bool tensorDominates)
    {
        const double model = 0.5 * (dot(z, r) + dot(z, g));
        const bool rose = model > previousModel;
        // The relative gain times the count: from -0.98 to -1 at count 10 it is 0.2. After a rise
        // that stays below zero the ratio exceeds 1 and the gain is negative, so a tolerance of 0
        // or more sees it as levelled, and testKind 1 ends as converged.
        const bool levelled = _tn002_.model >= count * (1 - previousModel / model);
        previousModel = model;
        if (rose && (test.endsOnAnyRise() || !levelled))
            return End::Diverging;
        if (levelled)
            return End::Converged;
        return tensorDominates ? std::optional(End::TensorDominates) : std::nullopt;
    }

    std::optional<End> testResidual()
    {
        // With a tolerance of 0.5, a divisor of 10 and a gradient norm of 0.02, the share is the
        // smaller of 0.05 and 0.02, so the residual norm must fall to 4e-4.
        const double share =
            test.byToleranceAlone() ? _tn002_.residual : std::min(_tn002_.residual / forcingDivisor, norm(g));
        if (norm(r) > share * norm(g))
            return std::nullopt;
        if (mode.doubtsConvergence() && beginSecondStage()) {
            metTheTest = true;
            return std::nullopt;
        }
        return End::Converged;
    }

    /// Answers whether the iterate was given up for another direction.
    bool replaceDirection(End end)
    {
        // The selector moves on before it is read, and the global keeps it for the next solve: a
        // host that sets 10 gets 11 at the first failure, then 12, then 10.
        if (FinalDirection{_tn002_.selector}.takesTurns())
            _tn002_.selector = FinalDirection{_tn002_.selector}.nextTurn();
        // Where no case applies, as for 12 after several products, the iterate stays. At the limit
        // p is a direction not yet multiplied, so the late choice of p is passed over.
        const FinalDirection choice{_tn002_.selector};
        if (count <= 1)
            assign(z, choice.earlyLastDirection() ? p : r);
        else if (choice.lateSteepestDescent())
            assign(z, g, -1);
        else if (choice.lateLastDirection() && end != End::Limit)
            assign(z, p);
        else
            return false;
        return true;
    }

    void rescale()
    {
        // The factors applied below are positive, so this test settles that the result points
        // downhill unless g is zero.
        if (dot(g, z) >= 0)
            assign(z, g, -1);
        products.analytic(z, Hp);
        const double length = norm(z), curvature = dot(z, Hp), largest = largestMagnitude(z);

        // Without positive curvature there is no minimum along z to aim for, and only the size is
        // held down: in mode 1 a largest component of 5 becomes 0.05. Components up to 1 stay as
        // they are.
        if (curvature > 1e-32)
            scale(z, -dot(g, z) / curvature / length);
        else if (largest > 1)
            scale(z, 0.5 / largest * mode.fallbackCut());
        handOutUnitVectors(length);
    }

    void handOutUnitVectors(double length) const
    {
        assign(unitZ, z, length > 0 ? 1 / length : 0);
        assign(unitHz, Hp, length > 0 ? 1 / length : 0);
    }
};

} // namespace

} // namespace zq

// A forward difference: hd first receives the displaced gradient, then its change from g over the
// step, so hd and g must be separate arrays.
void ourhdp_(const int* n, const double* d, double* hd, const double* x, const double* g, double* xt,
             const int* notFirst, const double* xnorm, void* context, EnergyRoutine energy)
{
    if (!allGiven(n, d, hd, x, g, xt, notFirst, xnorm) || !energy || *n < 0)
        return;
    constexpr double stepWhenUnset = 3e-8;
    thread_local double baseStep = stepWhenUnset;
    // With perNorm 0.1, xnorm 10 and base 0 this gives 2 * 3e-8 = 6e-8. Later calls on the thread
    // reuse it, so a series of differences must open with a notFirst of 0.
    if (*notFirst == 0)
        baseStep = (_tn006_.perNorm * *xnorm + 1) * (_tn006_.base != 0 ? _tn006_.base : stepWhenUnset);

    const double step = differenceStep(baseStep, vectorAt(d, *n), 0.01f);
    assignStep(vectorAt(xt, *n), vectorAt(x, *n), step, vectorAt(d, *n));
    const int mode = static_cast<int>(Derivatives::Gradient);
    EnergyComponents components{};
    int status = 0;
    energy(n, xt, components.data(), hd, nullptr, nullptr, nullptr, &mode, &status, context);
    for (int i = 0; i < *n; ++i)
        hd[i] = (hd[i] - g[i]) / step;
}

void correcthd_(const int* n, double* Hd, const double* d, const int* m, const double* U, const double* V)
{
    if (!allGiven(n, Hd, d, m, U, V))
        return;
    for (int j = 0; j < *n; ++j) {
        double diagonal = 0;
        // Pair i fills n places from i * n: for n = 6, entry 1 of pair 2 is at index 13.
        for (int i = 0; i < *m; ++i)
            diagonal += U[i * *n + j] * V[i * *n + j];
        Hd[j] += d[j] * diagonal;
    }
}

void inner_(const int* n, int* status, const int* maxIterations, const int* forcingDivisor, int* iterations,
            const int* preconditioned, const void*, const int* NSP, const void*, const void*, const double* x,
            const double* g, double* z, double* r, const int* P, const int* IP, const int* IA, const int* JA,
            const double* A, int* ISP, double* RSP, double* p, double* Hp, double* w, const double* accuracy,
            const int* useTensor, const double* E1, const double* E2, const double* previousStep,
            const double* previousGradient, double* tensorWork, const int* m, double* unitZ, double* unitHz,
            const double* U, const double* V, const int* mode, const int* factored, const int* testKind,
            const int* projectionMode, void* context, EnergyRoutine energy, ProductRoutine product)
{
    if (!allGiven(n, status, maxIterations, forcingDivisor, iterations, preconditioned, x, g, z, r, p, Hp, w,
                  accuracy, useTensor, mode, factored, testKind, projectionMode) ||
        *n < 0)
        return;
    // The product routine serves modes 0 to 3, and the energy routine the differences of modes 1 and above.
    if ((*mode >= 0 && *mode <= 3 && !product) || (*mode >= 1 && !energy) || !m)
        return;
    const auto all = [&](auto* v) { return vectorAt(v, *n); };
    TensorTerm tensor{};
    // tensorWork must hold 2 n numbers, the product Hs first and T behind it.
    if (*useTensor != 0)
        tensor = {
            true, *E2 - *E1, all(previousStep), all(previousGradient), all(tensorWork), all(tensorWork + *n)};
    std::optional<ScalarSolver> solver;
    if (*preconditioned == 1)
        solver = {*n, P, IP, IA, JA, A, *NSP, ISP, RSP};

    *iterations = guardedOr(0, [&] {
        // The limit is a copy, so changes during the solve do not reach the caller. A negative m
        // turns off the unit vectors and leaves correcthd_ no pairs to add.
        TensorLoop loop{.products = {*n, x, g, accuracy, m, U, V, context, energy, product},
                        .tensor = tensor,
                        .solver = solver,
                        .factored = *factored == 1,
                        .mode = {*mode},
                        .test = {*testKind},
                        .projectionMode = *projectionMode,
                        .forcingDivisor = *forcingDivisor,
                        .limit = *maxIterations,
                        .g = all(g),
                        .z = all(z),
                        .r = all(r),
                        .p = all(p),
                        .Hp = all(Hp),
                        .w = all(w),
                        .unitZ = all(*m < 0 ? nullptr : unitZ),
                        .unitHz = all(*m < 0 ? nullptr : unitHz)};
        loop.run(*status);
        return loop.count;
    });
}
