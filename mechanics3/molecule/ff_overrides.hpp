// The text form of a force-field override: "term,type,...~value,...", with X for any type or for a
// value that stays as it is.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/hints.hpp>
#include <zqmin/records/status.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace zq {

/// On failure `errorText` says which half is malformed.
Status parseFFoverride(std::string_view text, FFoverride& rule, std::string& errorText);

/// Failed without a list.
Status addFFoverride(std::vector<FFoverride>* list, const FFoverride& rule);

} // namespace zq
