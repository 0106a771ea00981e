// Listings of typing rules, for the highest message levels.
#pragma once

#include "mechanics3/typing/mmff_rules.hpp"
#include "mechanics3/typing/type_pattern.hpp"

#include <zqmin/records/type_props.hpp>

#include <span>

namespace zq {

/// All MMFF94 rules, and the names of the types.
void dumpTypes(const MmffRules& rules, const TypeTable& aProps);

/// A molecule's X types: their rules and properties. Nothing when there are none.
void dumpXtypes(std::span<const TypePattern> xTypeMap, const TypeTable& aProps);

} // namespace zq
