/*
 * Estimates slopes, gradients and Hessians of an energy by calling a supplied energy function at
 * displaced points. The units digit of a request code picks the quantity, and the tens digit
 * becomes the reason passed to the energy function. Both entry points lead to Differencer::serve,
 * which evaluates the centre once and shares that energy with the difference routines; the Hessian
 * calls serve again at displaced points. Points live in fixed arrays, so the parameter count must
 * be checked before a Differencer is used.
 */
#include "mechanics3/minimizer/finite_difference.hpp"

#include <zqmin/runtime/exit.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zq {
namespace {

using Parameters = std::array<double, maxDifferencedParameters>;

// The negative kinds equal the negated tens digit of a request, and serve() casts on that basis:
// code 24 gives tens 2 and so HessianRow, with 4, a central gradient, as the wanted part.
enum class EvalKind { HessianRow = -2, LineTrial = -1, Base = 0, AlongDirection = 1, AlongParameter = 2 };

struct Differences {
    double first = 0, second = 0;
};

Differences centralDifferences(double below, double centre, double above, double step)
{
    const double forward = (above - centre) / step, backward = (centre - below) / step;
    return {(forward + backward) * 0.5, (forward - backward) / step};
}

class Differencer {
public:
    Differencer(int count, const EvalContext& evalContext, const double* lineSettings)
        : n(count), context(evalContext), steps(evalContext.fdStep), settings(lineSettings)
    {
    }

    /// Answers the energy at x.
    double serve(int code, const double* x, double* G, double* H, const double* dir) const
    {
        const int tens = code / 10, wanted = code % 10;
        const double energy = at(x, tens == 1 || tens == 2 ? EvalKind{-tens} : EvalKind::Base);
        if (wanted == request::alongDirection || wanted == request::alongDirectionAlias) {
            const Differences along = alongDirection(x, energy, dir);
            G[0] = along.first;
            if (H)
                H[0] = along.second;
        } else if (wanted == request::maskedGradient || wanted == request::forwardGradient) {
            forwardGradient(x, energy, G, wanted == request::maskedGradient ? dir : nullptr);
        } else if (wanted == request::gradientAndSlope) {
            const double slope = alongDirection(x, energy, dir).first;
            centralGradient(x, energy, G, H);
            // Written last, because centralGradient fills G[0] with the first parameter's
            // derivative.
            G[0] = slope;
        } else if (wanted != request::energy) {
            // H gets only the diagonal here, in its first n elements; for a full Hessian
            // fullHessian then overwrites them.
            centralGradient(x, energy, G, H);
            if (wanted >= request::fullHessian)
                fullHessian(x, G, H);
        }
        return energy;
    }

private:
    double at(const double* x, EvalKind kind) const
    {
        const int kindCode = static_cast<int>(kind);
        double energy = 0;
        context.function(&n, x, settings, &energy, &kindCode, context.user);
        return energy;
    }

    // The copy is returned by value, and as a temporary it outlives the call to at() that reads
    // its data().
    Parameters displaced(const double* x, int j, double by) const
    {
        Parameters point{};
        std::copy_n(x, n, point.begin());
        point[j] += by;
        return point;
    }

    /// The step is the longest that moves no parameter by more than its own.
    Differences alongDirection(const double* x, double energy, const double* dir) const
    {
        const double length = norm(vectorAt(dir, n));
        // Without a direction no parameter would limit the step, which would stay infinite, so
        // slope and curvature are answered as zero.
        if (length == 0)
            return {};
        // With dir (3, 4) and both steps 0.01, the length is 5 and the limits are 0.0167 and
        // 0.0125; the smaller wins and moves the parameters by 0.0075 and 0.01.
        double step = std::numeric_limits<double>::infinity();
        for (int j = 0; j < n; ++j)
            if (dir[j] != 0)
                step = std::min(step, steps[j] * length / std::abs(dir[j]));

        const auto energyAt = [&](double distance) {
            Parameters point{};
            assignStep(vectorAt(point.data(), n), vectorAt(x, n), distance / length, vectorAt(dir, n));
            return at(point.data(), EvalKind::AlongDirection);
        };
        const double above = energyAt(step);
        return centralDifferences(energyAt(-step), energy, above, step);
    }

    // Costs one call for each parameter differenced. Elements of G that the mask leaves out keep
    // their old values.
    void forwardGradient(const double* x, double energy, double* G, const double* mask) const
    {
        for (int j = 0; j < n; ++j)
            if (!mask || mask[j] != 0)
                G[j] = (at(displaced(x, j, steps[j]).data(), EvalKind::AlongParameter) - energy) / steps[j];
    }

    void centralGradient(const double* x, double energy, double* G, double* diagonal) const
    {
        for (int j = 0; j < n; ++j) {
            const double above = at(displaced(x, j, steps[j]).data(), EvalKind::AlongParameter);
            const double below = at(displaced(x, j, -steps[j]).data(), EvalKind::AlongParameter);
            const Differences along = centralDifferences(below, energy, above, steps[j]);
            G[j] = along.first;
            if (diagonal)
                diagonal[j] = along.second;
        }
    }

    void fullHessian(const double* x, const double* G, double* H) const
    {
        for (int i = 0; i < n; ++i) {
            Parameters above{}, below{};
            // The recursion stops after one level, since hessianRow asks for a central gradient
            // and passes no H. With the centre's own gradient the whole Hessian takes (2n + 1)
            // squared energies, 49 for three parameters.
            serve(request::hessianRow, displaced(x, i, steps[i]).data(), above.data(), nullptr, nullptr);
            serve(request::hessianRow, displaced(x, i, -steps[i]).data(), below.data(), nullptr, nullptr);
            for (int k = 0; k < n; ++k)
                H[i * n + k] = centralDifferences(below[k], G[k], above[k], steps[i]).first;
        }
        // Elements ik and ki come from different displacements and differ slightly, so both are
        // set to their mean.
        for (int i = 0; i < n; ++i)
            for (int k = i + 1; k < n; ++k)
                H[i * n + k] = H[k * n + i] = 0.5 * (H[i * n + k] + H[k * n + i]);
    }

    const int n;
    const EvalContext context;
    const double* const steps;
    const double* const settings;
};

} // namespace

bool checkParameterCount(int n)
{
    if (n > maxDifferencedParameters)
        exitZQf(1, "Too many dimensions in calcEGHfromE");
    else if (n < 1)
        exitZQf(1, "Bad size %d in calcEEGHfromE", n);
    // If exitZQf returns, false keeps calcEGHfromE from overrunning the fixed arrays, and the
    // outputs stay untouched.
    return n >= 1 && n <= maxDifferencedParameters;
}

void calcEGHfromE(const int* n, const double* x, double* E, double* G, double* H, const double* dir,
                  const double* steps, const double* settings, const int* requestCode, int*, energyFn fn,
                  void* user)
{
    if (checkParameterCount(*n))
        *E = Differencer(*n, {user, steps, fn}, settings).serve(*requestCode, x, G, H, dir);
}

void calcEGHwrap(const int* n, const double* x, double* E, double* G, double* H, const double* dir,
                 const double* settings, const int* requestCode, int* spare, void* context)
{
    // The names bind by position, so they must follow the member order of EvalContext.
    const auto& [user, steps, fn] = *static_cast<const EvalContext*>(context);
    calcEGHfromE(n, x, E, G, H, dir, steps, settings, requestCode, spare, fn, user);
}

} // namespace zq
