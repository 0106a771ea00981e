#include "mechanics3/minimizer/newton_polish.hpp"

#include "mechanics3/minimizer/coordinate_moves.hpp"
#include "mechanics3/minimizer/hessian_product.hpp"
#include "mechanics3/minimizer/molecule_path.hpp"
#include "mechanics3/minimizer/rigid_motion.hpp"
#include "mechanics3/minimizer/vector_algebra.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace zq {
namespace {

constexpr int maxSteps = 12;
/// Angstrom. The minimizer has already come this close; a longer step is no polish.
constexpr double largestStep = 1e-3;

bool hasRigidGroups(const VariableMap& map)
{
    return std::ranges::any_of(map.crdMap,
                               [](const CoordEntry& entry) { return entry.kind == CoordKind::RigidGroup; });
}

/// Whether turning or shifting the whole molecule leaves its energy alone, so that those motions lie in the
/// Hessian's null space. Rounding leaves the gradient a trace of them, which conjugate gradients would
/// divide by a curvature of nothing.
bool movesFreely(const _MMFFprops& ff)
{
    return !ff.runFlags.has(RunFlag::Frozen) && ff.restraints.pins.empty() &&
           ff.runFlags2.boundary() == Boundary::Vacuum && !ff.runFlags2.has(RunFlag2::ExternalField);
}

class Polish {
public:
    Polish(_MMFFprops& record, Vector variables, Vector gradient)
        : ff(record), x(variables), g(gradient), hd(x.size()), direction(x.size()), residual(x.size()),
          search(x.size()), saved(x.size()), free(movesFreely(ff))
    {
    }

    /// Energy and Hessian at `x`; answers the largest gradient component.
    double evaluate()
    {
        energy = evaluateAt(ff, x, Derivatives::Hessian, g).energy;
        product.prepare(ff);
        return failed(ff.eval.failure) || !std::isfinite(energy) ? INFINITY : largestMagnitude(g);
    }

    /// None when the record cannot be evaluated where the minimizer left it.
    std::optional<PolishResult> run(double goal)
    {
        PolishResult result;
        double largest = evaluate();
        if (!std::isfinite(largest))
            return std::nullopt;
        while (result.steps < maxSteps && largest >= goal && std::isfinite(largest) && newtonStep() &&
               largestMagnitude(direction) <= largestStep) {
            assign(saved, x);
            addScaled(x, 1, direction);
            const double trial = evaluate();
            if (!(trial < largest)) {
                assign(x, saved);
                largest = evaluate();
                break;
            }
            largest = trial;
            ++result.steps;
        }
        result.energy = energy;
        result.largestGradient = largest;
        return result;
    }

private:
    void keepToSites(Vector v) const
    {
        keepSpecialPositions(ff.variables, triplesOf(v));
        if (free) {
            const std::span<const Vec3> points = triplesOf(ConstVector(x));
            Vec3 centre{};
            for (const Vec3& point : points)
                centre = centre + point / static_cast<double>(points.size());
            RigidProjector(points, centre).project(triplesOf(v));
        }
    }

    /// Conjugate gradients on H d = -g. The rigid motions of a free molecule lie in the Hessian's null
    /// space, and the gradient has no part along them, so the iteration never meets them.
    bool newtonStep()
    {
        std::ranges::fill(direction, 0.0);
        assign(residual, g, -1);
        keepToSites(residual);
        assign(search, residual);
        double rr = dot(residual, residual);
        const double stop = 1e-24 * rr;
        for (std::size_t k = 0; k < 3 * x.size() && rr > stop; ++k) {
            product.multiply(ff, search, hd);
            keepToSites(hd);
            const double curvature = dot(search, hd);
            if (!(curvature > 0))
                return k > 0;
            const double alpha = rr / curvature;
            addScaled(direction, alpha, search);
            addScaled(residual, -alpha, hd);
            const double next = dot(residual, residual);
            for (std::size_t i = 0; i < search.size(); ++i)
                search[i] = residual[i] + next / rr * search[i];
            rr = next;
        }
        return true;
    }

    _MMFFprops& ff;
    const Vector x, g;
    HessianProduct product;
    std::vector<double> hd, direction, residual, search, saved;
    const bool free;
    double energy = 0;
};

} // namespace

std::optional<PolishResult> polishMinimum(_MMFFprops& ff, std::span<Vec3> variables, std::span<Vec3> gradient,
                                          double gradientGoal)
{
    // Symmetry-unique variables may slide along the rigid motions that the symmetry allows, and no projector
    // over them alone takes those out.
    if (hasRigidGroups(ff.variables) || ff.variables.usesSymmetry())
        return std::nullopt;
    return Polish(ff, flat(variables), flat(gradient)).run(gradientGoal);
}

} // namespace zq
