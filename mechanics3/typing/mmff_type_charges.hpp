// The formal charge that goes with an atom's MMFF94 type. Most types have theirs in the parameter file; those
// that share a charge over a group get it from their rule's name and their surroundings.
#pragma once

#include "mechanics3/typing/typer.hpp"

namespace zq::mmff {

/// In e.
double chargeOfType(const Typer& typer, int atom);

} // namespace zq::mmff
