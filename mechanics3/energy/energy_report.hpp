// The printed table of a molecule's energy components.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// The Cartesian gradient of the last evaluation, by atom.
void sumGradientSlices(const Evaluation& evaluation, std::span<Vec3> gradient);

/// Prints the components of the last evaluation. Answers the energy factor at print level 0, else 0.
double merckpre_(const _MMFFprops& ff);

} // namespace zq
