// The names of the force fields: what a run shows, what job files and sub-jobs carry, and how those names
// read back. One table serves all three, so that a name the library writes selects the same force field
// when it is read again.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace zq {

/// A force field as its name selects it.
struct NamedChoice {
    ForceField code = ForceField::NotChosen;
    bool variant = false;  ///< MMFF94s rather than MMFF94, AMBER99 rather than AMBER98
    std::string ffVariant; ///< "linear" for the linear MMFF form; a parameter-file suffix for AMBER
    bool aqueous = false;  ///< the MMFF94 form meant for water
};

/// The force field that the first word of a display name selects, the word in upper case as the keyword
/// parser has it; nothing when it names none.
std::optional<NamedChoice> forceFieldNamed(std::string_view word);

/// The first word of the display name that job files carry, or empty where a force field is not yet chosen.
std::string_view nameForFiles(std::string_view displayName);

} // namespace zq
