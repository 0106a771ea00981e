// Point groups as text. The stored form is three blank-padded capitals with the order kept apart
// ("CNV" and 2); the display form is what users read ("C2v").
#pragma once

#include <zqmin/records/symmetry.hpp>

#include <string>
#include <string_view>

namespace zq {

constexpr int groupCodeLength = 3;

/// "C1 ", "CNV", "DIH" and so on; blanks for an unknown group.
std::string storedForm(GroupCode code);

/// The stored form without its padding, for messages.
std::string groupName(GroupCode code);

/// "C2v", "S4 ", "Td ", "Dih": always three characters, padded with blanks.
std::string displayForm(PointGroup group);

/// The same for a code given as text, which may be in either form.
std::string displayForm(std::string_view code, int order);

/// Reads either form, in any case. A code that names no group gives GroupCode::Unknown.
GroupCode parseGroupCode(std::string_view code);

/// The first three characters of a code, in capitals and padded with blanks.
std::string capitalized(std::string_view code);

} // namespace zq
