// Prints a spanning tree of atoms, for debugging the line notation.
#pragma once

#include <zqmin/export.h>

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
ZQ_API void printSMIRC(const AtomTreeNode* nodes, int node, int depth, const int* elements, int style);

/// Chain form of all that hangs from `node`: side branches in brackets, then the main chain.
ZQ_API void printSMIRC2(const AtomTreeNode* nodes, int node, const int* elements, int style);

} // namespace zq
