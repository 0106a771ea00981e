// How a job differs from the molecule's previous one. Word order and blanks make no difference.
#pragma once

#include "planner/task_list.hpp"

#include <zqmin/records/flags.hpp>

#include <optional>
#include <string>

namespace zq {

struct KeywordChange {
    bool same = false;
    Flags<Spectrum> onlyAdds; ///< set when these spectra are the whole difference
};

/// `line` is canonical. Stored results also answer for a single point at their geometry, and without FREQ.
KeywordChange compareKeywords(std::string line, std::string oldLine, bool resultsAreStored);

bool propertiesChanged(const std::optional<std::string>& properties,
                       const std::optional<std::string>& oldProperties);

} // namespace zq
