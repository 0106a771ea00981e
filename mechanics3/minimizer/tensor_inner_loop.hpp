// A second inner loop, for callers that bring their own Hessian products. It can fall back on differences of
// gradients, and add a third-order correction from the previous step. The minimizer does not use it.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/internals.h>

namespace zq {

using InnerLoopTolerances = ::MmInnerLoopTolerances;
using DifferenceSteps = ::MmDifferenceSteps;

using EnergyRoutine = ::MmEnergyRoutine;
using ProductRoutine = ::MmProductRoutine;

/// hd from the gradient at `xt`, a small step along `d`. The base step is chosen while `notFirst` is 0.
using ::ourhdp_;

/// Adds to Hd the diagonal of the sum of U Vᵀ, over m pairs of vectors, times d.
using ::correcthd_;

/// Solves H z = -g roughly. mode: below 0 no iteration; 0 the product routine; 1 to 3 that at first and
/// differences later; from 4 differences only. status: 0 converged, 1 or 2 negative curvature, 3 out of
/// iterations or killed, 4 diverging, 5 the correction outweighs the Hessian. testKind: 1 and 2 go by the
/// model, the others by the residual.
using ::inner_;

} // namespace zq
