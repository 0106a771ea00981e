// Preparing a Cartesian Hessian for thermochemistry: imaginary and very soft modes, which the harmonic
// approximation cannot describe, are lifted to just under 2 kcal/mol/A^2.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/status.hpp>
#include <zqmin/records/vec3.hpp>

#include <span>

namespace zq {

/// The atoms were moved along an imaginary mode, and are to be optimized again.
constexpr Status pushedOffSaddle{999};

/// Repairs the 3N x 3N `hessian` in place; one without such modes is left as it is. With `leaveSaddle` the
/// Hessian is only examined, and an imaginary mode moves `xyz`. Failed for a matrix that is not finite.
/// Print level -2 is silent.
Status fixHessian(std::span<double> hessian, std::span<Vec3> xyz, bool leaveSaddle, int printLevel);

} // namespace zq
