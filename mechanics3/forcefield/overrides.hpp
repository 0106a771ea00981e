// FFOVERRIDE rules change single parameters of a run. A rule selects terms by their atom types, in the
// order the term holds them, and by the integer parts of their present values.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/hints.hpp>
#include <zqmin/records/status.hpp>

#include <span>
#include <string_view>

namespace zq {

constexpr Status overridesUnused{2};

/// Applies the rules that are still unused: those for `termName` ("BOND", "ANG" or "TOR"), or all of them.
/// Failed for a rule of no known term; without a name, overridesUnused if any rule has selected nothing.
Status applyFFoverrides(_MMFFprops& ff, std::span<FFoverride> rules, std::string_view termName = {});

} // namespace zq
