// The typing rules of AMBER and CHARMM. Neither perceives aromaticity or tests rings: a type follows from an
// atom's bonds and neighbours alone. A parameter file's SYMB and HDEF lines are appended to the built-in
// rows.
#pragma once

#include "mechanics3/typing/rule_table.hpp"

namespace zq {

struct TypingRules {
    RuleTable heavyAtoms;
    HydrogenRules hydrogens; ///< the first row is the default
};

/// Type numbers that code refers to. They are private to this library: parameter files go by name.
namespace amberType {
constexpr int LP = 10;
constexpr int HS = 45, IM = HS;
constexpr int Ar = 47, C0 = Ar;
} // namespace amberType

TypingRules builtInAmberRules();

/// The lipid types of CHARMM27.
TypingRules builtInCharmmRules();

} // namespace zq
