// Reads the sections of an AMBER file that hold rows for terms, once all type names are known. The sections
// of a kind come in file order, and a later one overrides an earlier. TypingFailed after a message.
#pragma once

#include "mechanics3/forcefield/amber/parameters.hpp"
#include "mechanics3/forcefield/sectioned_file.hpp"

#include <span>

namespace zq::amber {

Status readBonds(std::span<const Section> sections, AmberParameters& parameters);
Status readIncrements(std::span<const Section> sections, AmberParameters& parameters);
Status readAngles(std::span<const Section> sections, AmberParameters& parameters);
Status readImpropers(std::span<const Section> sections, AmberParameters& parameters);
Status readTorsions(std::span<const Section> sections, AmberParameters& parameters);

} // namespace zq::amber
