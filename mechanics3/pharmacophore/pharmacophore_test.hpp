// Matching the molecule of a running job against its template.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// The keys under which matches are stored. All but the count have one row for each match.
namespace matchKey {
constexpr const char* count = "PHARM_MATCH_COUNT";
constexpr const char* coords = "PHARM_MATCH_COORDS";
constexpr const char* scores = "PHARM_MATCH_SCORES";
constexpr const char* maps = "PHARM_MATCH_MAPS";
constexpr const char* transforms = "PHARM_MATCH_ROTX";
} // namespace matchKey

/// Answers the number of matches, or a negative error. `bestScore` may be null. `store` keeps the best match
/// as properties, and `radiusFactor`, when it is positive, scales the template's radii for this call.
using ::testPharmacaphore;

} // namespace zq
