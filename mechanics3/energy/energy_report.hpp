// The printed table of a molecule's energy components.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

namespace zq {

/// Prints the components of the last evaluation. Answers the energy factor at print level 0, else 0.
double merckpre_(const _MMFFprops& ff);

} // namespace zq
