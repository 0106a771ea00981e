// Prints a spanning tree of atoms, for debugging the line notation.
#pragma once

#include <zqmin/export.h>
#include <zqmin/internals.h>

namespace zq {

struct AtomTreeNode {
    int atom = 0; ///< from 1
    int reserved[3] = {};
    int childCount = 0;
    int children[8] = {}; ///< nodes; a negative one closes a ring to the node of that magnitude
};

namespace treeStyle {
constexpr int symbols = 0x1; ///< elements rather than atom numbers
constexpr int alwaysBracket = 0x2;
constexpr int indented = 0x10; ///< one atom a line
constexpr int ringClosure = 0x20;
} // namespace treeStyle

/// Nested form: an atom, then its children in brackets.
using ::printSMIRC;

/// Chain form of all that hangs from `node`: side branches in brackets, then the main chain.
using ::printSMIRC2;

} // namespace zq
