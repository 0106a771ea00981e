// Listings of typing rules, for the highest message levels.
#pragma once

#include "mechanics3/typing/mmff_rules.hpp"
#include "mechanics3/typing/type_pattern.hpp"

#include <zqmin/records/type_props.hpp>

#include <span>

namespace zq {

void printTM(const TypePattern& row);

/// Lists a table whose sections are divided by marker rows. `number` counts the rules, from table to table.
void listRules(std::span<const TypePattern> rows, int& number);

/// All MMFF94 rules, and the names of the types.
void dumpTypes(const MmffRules& rules, const TypeTable& aProps);

/// A molecule's X types: their rules and properties. Nothing when there are none.
void dumpXtypes(std::span<const TypePattern> xTypeMap, const TypeTable& aProps);

} // namespace zq
