// The one parser of the keyword language.
#pragma once

#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/molecule.hpp>

#include <string_view>

namespace zq {

/// Reads `text` into the molecule's settings. `cycles` is written only if the text gives a cycle count.
/// To apply keywords, call `applyKeywords`, which does the bookkeeping around this.
Status parseKeywords(MmMolecule& m, std::string_view text, int& cycles);

/// The same for a text that a keyword expands into, whose words may have any length.
Status parseGeneratedKeywords(MmMolecule& m, std::string_view text, int& cycles);

/// The exported form. The five settings are the molecule's own, and are written through it. Without
/// `hints`, FFHINT= words are accepted and ignored.
using ::readKeys;

} // namespace zq
