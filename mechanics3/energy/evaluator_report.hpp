// The evaluator's few messages.
#pragma once

#include <zqmin/records/force_field.hpp>

namespace zq {

/// Says nothing for a force field outside the MM4 family.
void warnOfMm4(ForceField forceField);

/// The pairs that are about to change class, from print level 3.
void printClassChanges(const _MMFFprops& ff);

} // namespace zq
