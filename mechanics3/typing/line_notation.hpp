// Writes a typed fragment as one line of text, in a notation much like SMILES.
#pragma once

#include "mechanics3/typing/pattern_matcher.hpp"

#include <zqmin/records/type_props.hpp>

#include <string>

namespace zq {

/// The whole fragment as seen from `root`, in element symbols: getTypeDesc without a depth limit.
std::string lineNotation(Signatures signatures, const TypeTable& aProps, int root);

} // namespace zq
