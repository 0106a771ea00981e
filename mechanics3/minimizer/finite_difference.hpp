// Derivatives of a function of a few parameters from its values alone, in the form of an `egEvaluator`.
#pragma once

#include "mechanics3/minimizer/vector_algebra.hpp"

#include <zqmin/minimizers.h>

#include <cstddef>

namespace zq {

constexpr int maxDifferencedParameters = 25;

/// What an evaluator is asked for. The tens digit only tells the energy function why it is called.
namespace request {
constexpr int energy = 0;
constexpr int alongDirection = 1;      ///< G[0] and H[0], along the unit vector of `dir`
constexpr int alongDirectionAlias = 5; ///< the same as alongDirection
constexpr int maskedGradient = 2;      ///< forward differences where `dir` is not zero
constexpr int forwardGradient = 3;
constexpr int centralGradient = 4;  ///< and the Hessian's diagonal in H[0..n)
constexpr int fullHessian = 6;      ///< also 7 and 8
constexpr int gradientAndSlope = 9; ///< centralGradient, with G[0] as for alongDirection
constexpr int lineTrial = 10 + alongDirection;
constexpr int hessianRow = 20 + centralGradient;

// A caller's own evaluator reads two of the codes differently.
constexpr int exactGradient = 2;
constexpr int exactHessian = 3;
} // namespace request

/// The slot of an evaluator's settings block that holds the relative noise of the energy; the line search
/// reads it there. The other slots differ between the minimizers.
constexpr std::size_t noiseSetting = 0;

/// An evaluator with what it is handed.
struct BoundEvaluator {
    egEvaluator function = nullptr;
    const double* settings = nullptr;
    void* context = nullptr;

    double noise() const { return settings[noiseSetting]; }

    /// Answers the energy.
    double operator()(int requestCode, ConstVector x, Vector G, double* H, ConstVector dir) const
    {
        const int n = static_cast<int>(x.size());
        double energy = 0;
        int spare = 0;
        function(&n, x.data(), &energy, G.data(), H, dir.data(), settings, &requestCode, &spare, context);
        return energy;
    }
};

struct EvalContext {
    void* user = nullptr;
    const double* fdStep = nullptr; ///< for each parameter
    energyFn function = nullptr;
};

/// Whether `n` parameters can be differenced; if not, the job is told to exit.
bool checkParameterCount(int n);

void calcEGHfromE(const int* n, const double* x, double* E, double* G, double* H, const double* dir,
                  const double* steps, const double* settings, const int* requestCode, int* spare,
                  energyFn fn, void* user);

/// The same as an `egEvaluator`, whose context is an EvalContext.
void calcEGHwrap(const int* n, const double* x, double* E, double* G, double* H, const double* dir,
                 const double* settings, const int* requestCode, int* spare, void* context);

} // namespace zq
