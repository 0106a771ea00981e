// The names that may follow "@" in a formula: functions, constants and shortcuts to properties.
#pragma once

#include "property/formula/formula_parser.hpp"

namespace zq {

/// Reads a name and whatever arguments it takes, and answers the value.
double functionCall(BD_formula& formula);

} // namespace zq
