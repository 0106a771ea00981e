// Gives every atom its SYBYL type. Bonds are taken as they are drawn: a Kekulé ring is not aromatic.
#pragma once

#include "mechanics3/typing/typer.hpp"

namespace zq {

/// Replaces `typing`. Atoms that no rule fits get X types, numbered from 101, and dummy atoms
/// sybyl::ligandPoint. After TypingFailed no atom has a type.
Status mmxtosybyl_(const TypingInput& input, AtomTyping& typing);

// The MM4 pre-typer begins and ends in the same way.

/// Applies every section of `rules`, after listing them under `title` at the dump level.
Status applyPlainRules(Typer& typer, const RuleTable& rules, const char* title);

/// Gives the atoms that are still without a rule their X types.
Status typeRemainingAtoms(Typer& typer);

} // namespace zq
