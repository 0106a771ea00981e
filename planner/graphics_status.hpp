// The graphics list of a molecule: items separated by line breaks or ";", each ending in a status word.
#pragma once

#include <string_view>

namespace zq {

inline constexpr std::string_view graphicsSeparators = "\n\r;";

bool hasPendingGraphics(std::string_view status);
bool hasCompletedGraphics(std::string_view status);

/// Whether a pending item needs more than the geometry and the stored charges.
bool pendingGraphicsNeedCalculation(std::string_view status);

} // namespace zq
