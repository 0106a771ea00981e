// The printouts of the variable map.
#pragma once

#include <zqmin/records/force_field.hpp>

namespace zq {

/// The symmetry operations, the entries and each atom's place among them, under PRINT_SYMMETRY.
void printVariableMap(const _MMFFprops& ff);

} // namespace zq
