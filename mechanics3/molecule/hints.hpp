// Reading typing hints: a type number ("21"), a fraction ("1/3") or a text ("CR", "TS").
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <span>
#include <string>
#include <string_view>

namespace zq {

/// Gives `atom` the hint; one that no code can express leaves the atom as it was. With noAtom the text is
/// only stored, which is how "label~~hint" waits for `cleanHints`.
void addHint(int atom, std::string_view text, HintTable& hints);

/// Applies each stored "label~~hint", once. A label that ends in "*" stands for all that begin so.
void cleanHints(Atoms& atoms);

/// The text at an index, or behind a code; null if there is none.
const char* getHintStr(int index, std::span<const std::string> hintStrings);
const char* getIaxHintStr(int code, std::span<const std::string> hintStrings);

} // namespace zq
