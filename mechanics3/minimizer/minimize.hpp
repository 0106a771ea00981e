// Minimizing a molecule: the truncated-Newton method over the variables of its force-field record.
#pragma once

#include "mechanics3/minimizer/truncated_newton.hpp"

#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// Moves `variables` to a minimum and leaves the `gradient` there; the latter may be empty for a single
/// point. Progress is printed and published, and `cycleCount` runs on from the caller's value. A single
/// point (no cycles) evaluates a Hessian only when something will read it.
NewtonResult minimizeMolecule(_MMFFprops& ff, std::span<Vec3> variables, std::span<Vec3> gradient,
                              const NewtonSettings& settings, int& cycleCount);

/// The same with the settings spelled out. `energy` is not written when the run is cut short by a
/// termination request, by lack of memory or by a pattern that the solver refuses. A storage bound `nzmax`
/// that the preconditioner's pattern does not fit is raised to it.
using ::outer2_;

} // namespace zq
