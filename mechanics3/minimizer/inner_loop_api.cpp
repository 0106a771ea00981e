/*
 * Runs the two conjugate-gradient loops on plain arrays and pointers. Each entry point checks its
 * pointers, wraps the force-field record and the caller's factor arrays in a CallersSystem, and
 * calls the solver inside a guard. The solver then reaches Hessian products and the preconditioner
 * through that system, and the outcome is copied to the output pointers after the guard.
 */
#include "mechanics3/minimizer/inner_loop_api.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/minimizer/hessian_product.hpp"
#include "mechanics3/minimizer/newton_direction.hpp"
#include "mechanics3/minimizer/scalar_solver.hpp"

#include <algorithm>
#include <vector>

using namespace zq;

namespace zq {
namespace {

// Lends the caller's record and arrays to the solver without owning them, so they must outlive the
// system. Construction prepares the Hessian product, so the record's Hessian must already be
// evaluated and must not change while the system is in use.
class CallersSystem final : public NewtonSystem {
public:
    CallersSystem(_MMFFprops& record, const ScalarSolver& callersSolver, const double* point,
                  const double* gradient)
        : ff(record), solver(callersSolver), x(point), g(gradient), displaced(std::max(solver.n, 0))
    {
        hessian.prepare(ff);
    }

    void multiply(ConstVector v, Vector product) override { hessian.multiply(ff, v, product); }
    void multiplyByDifference(ConstVector v, Vector product, double& baseStep) override
    {
        numerhdp_(solver.n, v.data(), product.data(), x, g, displaced.data(), &baseStep, &ff);
    }
    int factor() override { return solver(SolverPath::Factor); }
    int solve(ConstVector r, Vector z) override { return solver(SolverPath::Solve, r.data(), z.data()); }

private:
    _MMFFprops& ff;
    // Held by value, because the entry points pass a temporary. It is declared before displaced,
    // whose length is taken from solver.n during construction.
    const ScalarSolver solver;
    const double *x, *g;
    std::vector<double> displaced;
    HessianProduct hessian;
};

} // namespace

} // namespace zq

void inner1_(int n, int* stopCode, int maxInner, int* iterations, int* nestedIterations, int method,
             double forcing, double dE, int workSize, const double* x, const double* g, double* d,
             double* dsq, double* dmax2, double* r, double* relativeResidual, double* Q, const int* P,
             const int* IP, const int* IA, const int* JA, const double* A, int* ISP, double* RSP, double*,
             double*, double*, double*, double*, double*, int* negativeCurvatures, int stopMode, int symMode,
             int printLevel, _MMFFprops* ff)
{
    // On a null among these pointers or a negative n nothing is written, not even the stop code.
    if (!allGiven(stopCode, iterations, nestedIterations, x, g, d, dsq, dmax2, r, relativeResidual,
                  negativeCurvatures, ff) ||
        n < 0)
        return;
    const InnerSettings settings{method,    maxInner, Truncation{stopMode}, forcing, dE, RigidMotion{symMode},
                                 printLevel};
    // The first argument is the answer for a failure inside the guard; its fields then go to the
    // outputs below like those of a normal result.
    const InnerResult result = guardedOr(InnerResult{.code = innerCode::outOfStorage}, [&] {
        CallersSystem system(*ff, {n, P, IP, IA, JA, A, workSize, ISP, RSP}, x, g);
        // The count of negative curvatures goes in as well as out: the solver starts from the
        // caller's value.
        InnerWork work{.negativeCurvatures = *negativeCurvatures};
        const InnerResult found =
            findNewtonDirection(system, vectorAt(x, n), vectorAt(g, n), vectorAt(d, n), settings, work);
        // Copied inside the guard, since work ends with the lambda. After an earlier failure r and
        // the count keep what they held.
        assign(vectorAt(r, n), work.main.residual);
        *negativeCurvatures = work.negativeCurvatures;
        return found;
    });
    *stopCode = result.code;
    *iterations = result.iterations;
    *nestedIterations = result.nestedIterations;
    *dsq = result.lengthSquared;
    *dmax2 = result.largestMoveSquared;
    *relativeResidual = result.relativeResidual;
    *Q = result.modelValue;
}

void inner2_(int n, int* stopCode, int maxIterations, int* iterations, int mode, int workSize,
             double tolerance, const double* x, const double* b, double* z, double* zsq, double* zmax2,
             double*, const int* P, const int* IP, const int* IA, const int* JA, const double* A, int* ISP,
             double* RSP, double*, double*, double*, int stopMode, _MMFFprops* ff)
{
    if (!allGiven(stopCode, iterations, x, b, z, zsq, zmax2, ff) || n < 0)
        return;
    const InnerSettings settings{mode, maxIterations, Truncation{stopMode}, tolerance};
    const InnerResult result = guardedOr(InnerResult{.code = innerCode::outOfStorage}, [&] {
        // This system has no gradient, so only the product from stored blocks can be used with it,
        // not multiplyByDifference.
        CallersSystem system(*ff, {n, P, IP, IA, JA, A, workSize, ISP, RSP}, x, nullptr);
        CgVectors work;
        return solveNested(system, vectorAt(b, n), vectorAt(z, n), settings, work);
    });
    *stopCode = result.code;
    *iterations = result.iterations;
    *zsq = result.lengthSquared;
    *zmax2 = result.largestMoveSquared;
}

void bdiaginv() {}

void multbdiag() {}
