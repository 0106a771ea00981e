// The Hessian times a direction over the minimizer's variables: from the stored blocks, or from the
// difference of two gradients.
#pragma once

#include "mechanics3/minimizer/vector_algebra.hpp"

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <vector>

namespace zq {

/// Multiplies by the Hessian of one evaluation.
class HessianProduct {
public:
    /// Gathers the diagonal blocks; to be called after every evaluation of the Hessian.
    void prepare(_MMFFprops& ff);
    void multiply(const _MMFFprops& ff, ConstVector d, Vector product);

private:
    std::vector<Mat3> diagonal;
    std::vector<Vec3> moves, forces; ///< by atom
};

/// hd = H d with the Hessian of the last evaluation; `x` and `g` are not read.
ZQ_API void calcHD(const int* n, const double* d, double* hd, const double* x, const double* g,
                   _MMFFprops* ff);

/// hd from the gradient at `xt`, a small step from `x` along `d`. A base step `h` that is not positive is
/// chosen and stored.
ZQ_API void numerhdp_(int n, const double* d, double* hd, const double* x, const double* g, double* xt,
                      double* h, _MMFFprops* ff);

} // namespace zq
