// The systematic search tries every combination of the positions of its moves, or a random share of them.
#pragma once

#include "mechanics3/conformer/search.hpp"

namespace zq {

/// With a pharmacophore test the combinations are only scored, and the likely ones minimized afterwards.
Status doSystematic2(Search& search);

} // namespace zq
