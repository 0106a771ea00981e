// The one entry through which minimizers, numerical derivatives and dynamics obtain a molecule's energy,
// gradient and block Hessian. The components are left in `ff.eval`, the Hessian in `ff.hessian`.
// The first evaluation sizes `ff.eval`; a set-up that switches a group of terms off must reset it.
#pragma once

#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

struct EnergyResult {
    double energy = 0; ///< kcal/mol
    CalcStatus status;
};

/// Whether an evaluation asked for second derivatives gives them: the record has its block Hessian laid out,
/// or due to be, and does not take its pairs from the group neighbour lists, which give no Hessian.
bool servesHessian(const _MMFFprops& ff);

/// Evaluates at the Cartesian coordinates of all atoms. `gradient`, by atom, may be empty.
/// One request writes to `xyz`: reclassifying on a periodic cut-off grid carries molecules back into the box.
EnergyResult evaluateCartesian(_MMFFprops& ff, std::span<const Vec3> xyz, CalcMode mode,
                               std::span<Vec3> gradient = {});

/// Evaluates at the minimizer's variables, which are first expanded into `ff.variables.cartWork`.
/// `gradient`, by variable and weighted by the size of each symmetry orbit, may be empty.
EnergyResult evaluateVariables(_MMFFprops& ff, std::span<const Vec3> variables, CalcMode mode,
                               std::span<Vec3> gradient = {});

/// The by-reference form: `x` holds variables when the record has a variable map, else coordinates.
/// `E` receives the 30 components, and `A` (may be null) the Hessian in the 1-based pattern `IA`, `JA`.
using ::calceg_;

/// The gradient by atom, the sum of the slices in their order, for the first `gradient.size()` atoms; a
/// slice shorter than that adds to the atoms it has.
void totalGradient(const Evaluation& eval, std::span<Vec3> gradient);

/// Over the variable atoms: the largest squared gradient of one, and the sum of those squares.
struct SliceNorms {
    double sliceGradMaxSq = 0, sliceGradSumSq = 0;
};

/// Of one slice of the last gradient; zero without a variable map.
SliceNorms sliceNorms(const _MMFFprops& ff, GradSlice slice);

} // namespace zq
