// Newton steps from a minimum that the truncated-Newton method found to its tolerances, so that the point
// reached no longer depends on where the minimization started.
#pragma once

#include <zqmin/records/force_field.hpp>

#include <optional>
#include <span>

namespace zq {

struct PolishResult {
    double energy = 0;          ///< kcal/mol, at the variables as left
    double largestGradient = 0; ///< the largest gradient component there, kcal/mol/A
    int steps = 0;              ///< Newton steps taken
};

/// Takes Newton steps with the analytic Hessian from `variables` until the largest gradient component is
/// below `gradientGoal`, or stops falling. A step into negative curvature, or one after which the gradient is
/// no smaller, is not taken. Leaves the gradient at the variables in `gradient`, and the record evaluated
/// there. Molecules with rigid groups, minimized under their symmetry or whose energy cannot be evaluated
/// there are left as they are, and answer nothing.
std::optional<PolishResult> polishMinimum(_MMFFprops& ff, std::span<Vec3> variables, std::span<Vec3> gradient,
                                          double gradientGoal = 1e-10);

} // namespace zq
