// A test of the force field: the energy must not depend on how the molecule lies in space.
#pragma once

#include "mechanics3/conformer/search.hpp"

namespace zq {

/// Minimizes 30 rotated and reflected copies. Fails if one differs from the original by a thousandth.
Status doGlobalRotations(Search& search);

} // namespace zq
