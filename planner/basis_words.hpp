// Which keywords name a basis set, and of which family. Words are tested as passed: no blank or tag is
// skipped.
#pragma once

#include <string_view>

namespace zq {

/// The families from Hwmb on carry effective core potentials and are named after a member.
enum class BasisFamily { None = 0, AllElectron = 1, Hwmb = 2, Sbkjc = 3, Lanl = 4, Crenbl = 5, Mixed631 = 6 };

BasisFamily basisFamilyOf(std::string_view word);

inline bool isBasisWord(std::string_view word)
{
    return basisFamilyOf(word) != BasisFamily::None;
}

/// Whether an effective core potential may be added to `basis`.
bool acceptsCorePotential(std::string_view basis);

} // namespace zq
