// Correcting an approximate dense Hessian so that it reproduces the gradient change of the last step.
#pragma once

#include "mechanics3/minimizer/vector_algebra.hpp"

namespace zq {

/// The mode of a dense minimizer, which is also its choice of update.
enum class DenseMode { BfgsOrPowell = 0, FreshHessian = 1, Bfgs = 2, Powell = 3, SteepestDescent = 4 };

enum class HessianUpdate { None = 0, Bfgs = 2, Powell = 3 };

/// Makes H s = y for the symmetric `H`, stored by rows. `work` is as long as `s`.
HessianUpdate correctHessian(DenseMode mode, Vector H, ConstVector s, ConstVector y, Vector work);

} // namespace zq
