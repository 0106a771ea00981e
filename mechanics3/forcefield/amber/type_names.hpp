// AMBER's parameter lines begin with type names, parted by dashes or blanks: "CT-CT-HC" or "X -C -N -X".
#pragma once

#include "mechanics3/typing/type_dictionary.hpp"

#include <zqmin/export.h>
#include <zqmin/internals.h>

#include <span>
#include <string_view>

namespace zq {

/// Takes as many names from the front of `rest` as `names` has room for, and answers how many there were.
/// A name has at most ten characters; any but the first counts only if something follows it.
int takeTypeNames(std::string_view& rest, std::span<std::string_view> names);

/// The same for up to four names, giving their numbers, or unknownTypeName. The first null output ends the
/// list; `pos` receives the index after the last character read.
using ::parseAmberTypes;

} // namespace zq
