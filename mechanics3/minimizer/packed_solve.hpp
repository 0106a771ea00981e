// A small symmetric linear system, stored as its upper triangle column by column.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>

namespace zq {

/// Solves A x = b and prints the check of it. Orders 1 and 2, and 3 when passed as -3, are done in closed
/// form and leave the inverse in `work`; the others leave their factor there. Answers 0, or not 0 when A is
/// singular, or 1 for a null array or an element of A or b that is no finite number.
using ::solv_sym;

} // namespace zq
