// Typing rules as parameter files write them, in their SYMB and HDEF sections:
//
//     name  type  element  bonds  [count codes...]...  [xN]
//
// with the groups in the order single, double, triple, quadruple, aromatic, ligand. A code of 0 ends a
// group early, a minus sign before the type lowers the rule's priority, and xN asks for coordination class N.
#pragma once

#include "mechanics3/typing/type_dictionary.hpp"
#include "mechanics3/typing/type_pattern.hpp"

#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/status.hpp>

#include <string_view>

namespace zq {

/// The element or neighbour code of a token: a number stands for itself. With a dictionary a word is a type
/// name; without one it is an element symbol, NONH, METAL, LIGAND or MMFFA, and otherwise 0.
using ::getPatNum;

/// Reads a line of the AMBER or CHARMM file; TypingFailed after a message. With a dictionary the type may be
/// a name, and new names are entered: a new type name under the next free number, the rule's own name under
/// a type number that has none.
Status readTemplate(std::string_view line, TypePattern& row, TypeDict* dictionary);

/// Reads a line of the MMFF94 file, where all fields but the name are integers as C writes them.
Status readNumericTemplate(std::string_view line, TypePattern& row);

} // namespace zq
