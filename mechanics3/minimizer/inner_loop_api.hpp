// The conjugate-gradient inner loops for a caller that keeps the preconditioner in its own arrays
// (see scalar_solver.hpp). The Hessian is that of the record's last evaluation.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/force_field.hpp>

namespace zq {

/// findNewtonDirection. Of the work arrays only `r` is written: it receives the residual.
using ::inner1_;

/// solveNested, with a factor already made.
using ::inner2_;

/// These two do nothing.
using ::bdiaginv;
using ::multbdiag;

} // namespace zq
