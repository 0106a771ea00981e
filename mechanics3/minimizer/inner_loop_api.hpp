// The conjugate-gradient inner loops for a caller that keeps the preconditioner in its own arrays
// (see scalar_solver.hpp). The Hessian is that of the record's last evaluation.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

namespace zq {

/// findNewtonDirection. Of the work arrays only `r` is written: it receives the residual.
ZQ_API void inner1_(int n, int* stopCode, int maxInner, int* iterations, int* nestedIterations, int method,
                    double forcing, double dE, int workSize, const double* x, const double* g, double* d,
                    double* dsq, double* dmax2, double* r, double* relativeResidual, double* Q, const int* P,
                    const int* IP, const int* IA, const int* JA, const double* A, int* ISP, double* RSP,
                    double* work4, double* directions, double* products, double* z, double* krylovMatrix,
                    double* krylovScale, int* negativeCurvatures, int stopMode, int symMode, int printLevel,
                    _MMFFprops* ff);

/// solveNested, with a factor already made.
ZQ_API void inner2_(int n, int* stopCode, int maxIterations, int* iterations, int mode, int workSize,
                    double tolerance, const double* x, const double* b, double* z, double* zsq, double* zmax2,
                    double* w3, const int* P, const int* IP, const int* IA, const int* JA, const double* A,
                    int* ISP, double* RSP, double* w0, double* w1, double* w2, int stopMode, _MMFFprops* ff);

/// These two do nothing.
using ::bdiaginv;
using ::multbdiag;

} // namespace zq
