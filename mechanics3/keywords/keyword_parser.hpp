// The one parser of the keyword language.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <string_view>

namespace zq {

/// Reads `text` into the molecule's settings. `cycles` is written only if the text gives a cycle count.
/// To apply keywords, call `applyKeywords`, which does the bookkeeping around this.
Status parseKeywords(MmMolecule& m, std::string_view text, int& cycles);

} // namespace zq
