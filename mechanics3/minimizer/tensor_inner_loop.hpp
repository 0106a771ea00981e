// A second inner loop, for callers that bring their own Hessian products. It can fall back on differences of
// gradients, and add a third-order correction from the previous step. The minimizer does not use it.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>

namespace zq {

/// Process-wide settings, all zero until a host writes them; one caller at a time may use them.
struct InnerLoopTolerances {
    double curvature, residual, model;
    int selector; ///< of the direction returned after a failure; 10 to 12 take turns
};
struct DifferenceSteps {
    double unused1, base, perNorm, unused2; ///< the step is base (1 + perNorm |x|)
};
ZQ_API InnerLoopTolerances _tn002_;
ZQ_API DifferenceSteps _tn006_;

/// Has the arguments of calceg_.
using EnergyRoutine = void (*)(const int* n, const double* x, double* E, double* grad, double* A,
                               const int* IA, const int* JA, const int* calcMode, int* calcStatus,
                               void* context);
/// Has the arguments of calcHD.
using ProductRoutine = void (*)(const int* n, const double* v, double* Hv, const double* x, const double* g,
                                void* context);

/// hd from the gradient at `xt`, a small step along `d`. The base step is chosen while `notFirst` is 0.
ZQ_API void ourhdp_(const int* n, const double* d, double* hd, const double* x, const double* g, double* xt,
                    const int* notFirst, const double* xnorm, void* context, EnergyRoutine energy);

/// Adds to Hd the diagonal of the sum of U Vᵀ, over m pairs of vectors, times d.
using ::correcthd_;

/// Solves H z = -g roughly. mode: below 0 no iteration; 0 the product routine; 1 to 3 that at first and
/// differences later; from 4 differences only. status: 0 converged, 1 or 2 negative curvature, 3 out of
/// iterations or killed, 4 diverging, 5 the correction outweighs the Hessian. testKind: 1 and 2 go by the
/// model, the others by the residual.
ZQ_API void inner_(const int* n, int* status, const int* maxIterations, const int* forcingDivisor,
                   int* iterations, const int* preconditioned, const void* unused7, const int* NSP,
                   const void* unused9, const void* unused10, const double* x, const double* g, double* z,
                   double* r, const int* P, const int* IP, const int* IA, const int* JA, const double* A,
                   int* ISP, double* RSP, double* p, double* Hp, double* w, const double* accuracy,
                   const int* useTensor, const double* E1, const double* E2, const double* previousStep,
                   const double* previousGradient, double* tensorWork, const int* m, double* unitZ,
                   double* unitHz, const double* U, const double* V, const int* mode, const int* factored,
                   const int* testKind, const int* projectionMode, void* context, EnergyRoutine energy,
                   ProductRoutine product);

} // namespace zq
