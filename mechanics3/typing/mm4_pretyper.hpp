// What an MM4 program needs to be told about a molecule and cannot see for itself: which atoms share a
// delocalised charge, and how flexible the carbon rings are.
#pragma once

#include "mechanics3/typing/typing_input.hpp"

#include <zqmin/records/status.hpp>
#include <zqmin/records/type_props.hpp>

#include <vector>

namespace zq {

struct Mm4Pretyping {
    std::vector<TypeName> labels; ///< by atom; empty outside carboxylate and nitro groups
    int flexibleBondCount = 0;
};

/// Ok or TypingFailed.
Status pretypeForMm4(const TypingInput& input, Mm4Pretyping& result);

} // namespace zq
