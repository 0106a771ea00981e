// Minimizes a function of a few parameters that supplies its own derivatives.

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/minimizer/dense_descent.hpp"
#include "mechanics3/minimizer/dense_report.hpp"

#include <zqmin/minimizers.h>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace zq {
namespace {

/// The slots of the block that this minimizer hands its evaluator; the line search reads the noise.
namespace evaluatorSetting {
constexpr std::size_t noise = noiseSetting;
constexpr std::size_t resolution = 1; ///< of steps along the direction
} // namespace evaluatorSetting

/// The first of the five tests, that the energy fell by little.
constexpr std::size_t smallDropTest = 0;

class GradientRun : DenseDescent {
public:
    GradientRun(const DenseDescent& descent, egEvaluator function, MmMolecule* molecule)
        : DenseDescent(descent), evaluator{function, settings.data(), molecule},
          unit(molecule ? unitFactors(molecule->runFlags2.energyUnit()).energy : 1)
    {
    }

    Status run()
    {
        constexpr double negligibleGradient = 5e-8;
        evaluateDerivatives();
        updateMarker = mode == DenseMode::FreshHessian ? 'E' : '1';
        weighGradient();
        if (printLevel > 0)
            printGradientRunStart(*this, unit);
        if (isFinite() && gradientNorm < negligibleGradient) {
            if (printLevel > 0)
                printGradientRunEarlyExit(*this, negligibleGradient);
            return Status::Ok;
        }

        return repeat([&] {
            step();
            const bool converged = isFinite() && judge();
            updateMarker = ' ';
            if (!converged)
                renewModel();
            if (printLevel > 0)
                printGradientRunIteration(*this, unit, converged);
            return converged;
        });
    }

private:
    void evaluateDerivatives()
    {
        const int code = mode == DenseMode::FreshHessian ? request::exactHessian : request::exactGradient;
        energy = evaluator(code, x, G, H.data(), p);
    }

    /// Until the model has seen a step in every dimension, the first trial stays far from the bounds.
    StepRange fitStepToBox()
    {
        StepRange range;
        resolution() = 0;
        for (int j = 0; j < n; ++j) {
            if (p[j] != 0)
                range.confine(bounds[j], x[j], p[j]);
            resolution() = std::max(resolution(), std::abs(p[j]) * bounds[j].step);
        }
        settings[evaluatorSetting::resolution] = resolution();

        if (alpha > range.high || range.low > alpha)
            alpha = (range.low + range.high) / 2;
        const double cautiousShare = iteration == 0 ? 0.01 : 0.1;
        if (iteration < n && alpha > cautiousShare * range.high)
            alpha = cautiousShare / 2 * range.high;
        return range;
    }

    /// With one parameter the search is the whole minimization, and its last slope is the gradient.
    void step()
    {
        chooseDirection(true);
        searchLine(evaluator, fitStepToBox(), n == 1 ? 0.005 : 0.75, n == 1 ? 8 : 7);
        if (line.code == lineCode::refused) // it stands on a bound
            line.step = 0;
        if (n > 1)
            energy = evaluator(request::exactGradient, x, G, H.data(), p);
        weighGradient();
    }

    bool judge()
    {
        const double energyScale = 1 + std::abs(energy), positionScale = 1 + norm(x);
        const double drop = previousEnergy - energy, move = stepLength();
        const auto testsAt = [&](double share) {
            return DenseTests{{drop >= 0 && drop < 0.0005 * share * energyScale, move < 0.005 * share,
                               move < 0.0005 * share * positionScale,
                               gradientNorm < 0.0005 * share * energyScale, gradientNorm < 0.005 * share}};
        };
        tests = testsAt(1);
        DenseTests strict = testsAt(0.05);
        strict[smallDropTest] = drop < 5e-6 * energyScale;

        const int passed = tests.passed();
        if (strict.passed() == 5)
            score = 10 * n;
        else if (passed >= 3)
            score += passed == 5 ? 4 : 2;
        else
            score = passed == 2 && tests[smallDropTest] ? score + 1 : 0;
        return score >= 2 * n + 4;
    }

    void renewModel()
    {
        evaluateDerivatives();
        if (mode == DenseMode::FreshHessian)
            updateMarker = 'E';
        else
            correctModel();
    }

    std::array<double, 2> settings{noise(), resolution()}; ///< as the evaluator sees them
    BoundEvaluator evaluator;
    double unit;
};

} // namespace
} // namespace zq

int doSimpleMin(int mode, int n, double* x, const paramBounds* bounds, int printLevel, egEvaluator evaluator,
                MmMolecule* molecule)
{
    using namespace zq;
    return guarded([&] {
        if (n < 1 || !x || !bounds || !evaluator)
            return Status::Failed;
        return GradientRun({mode, vectorAt(x, n), bounds, printLevel}, evaluator, molecule).run();
    });
}
