/* Minimizers for a handful of bounded parameters, driven by a function of the caller's. */
#ifndef ZQMIN_MINIMIZERS_H
#define ZQMIN_MINIMIZERS_H

#include <zqmin/export.h>

typedef struct paramBounds {
    double lower, upper;
    double step;      /* a characteristic change; the result is good to about 0.6 of it */
    double gradScale; /* the weight of the parameter in the gradient norm */
} paramBounds;

/* Stores in E the energy at x. `kind` is 0 at an accepted point, -1 at a trial of the line search, -2 at the
 * centre of a displaced gradient, 1 just off one of those along a direction and 2 along one parameter. */
typedef void (*energyFn)(const int* n, const double* x, const double* settings, double* E, const int* kind,
                         void* user);

/* Stores in E the energy at x and, by `request`: 2, the gradient in G; 3, also the n x n Hessian in H;
 * 11, in G[0] and H[0] the first and second derivative along the unit vector of `dir`. */
typedef void (*egEvaluator)(const int* n, const double* x, double* E, double* G, double* H, const double* dir,
                            const double* settings, const int* request, int* spare, void* context);

/* Moves the n (1 to 25) parameters x to a minimum of fn, taking differences over step * stepFactor.
 * mode: 0 BFGS updates, or Powell's where those fail; 1 a fresh Hessian in every iteration; 2 BFGS only;
 * 3 Powell only; 4 steepest descent. Answers 0, 2 when the iterations ran out or the run would end higher
 * than it started (x is then put back to its start), or 1 for a bad argument or a function value that is
 * not finite. */
ZQ_API int doEonlyMin(int mode, int n, double* x, const paramBounds* bounds, int printLevel, energyFn fn,
                      double stepFactor, void* user);
/* Another name for it. */
ZQ_API int doUmin(int mode, int n, double* x, const paramBounds* bounds, int printLevel, energyFn fn,
                  double stepFactor, void* user);

/* The same for any number of parameters and a function that knows its derivatives. `molecule` is handed to
 * the evaluator and sets the unit of the printed energies; it may be null. */
struct MmMolecule;
ZQ_API int doSimpleMin(int mode, int n, double* x, const paramBounds* bounds, int printLevel,
                       egEvaluator evaluator, struct MmMolecule* molecule);

/* Corrects the symmetric n x n matrix H so that H s = (g - gOld) / scale. method: 2 BFGS, 3 Powell, 0 or 4
 * BFGS where it applies and else Powell. `work` has room for 2n numbers. info: 0 unchanged, 2 or 3. */
ZQ_API void updateHessian(int n, int method, double* H, const double* s, const double* g, const double* gOld,
                          double scale, double* work, int* info);

#endif
