/*
 * Walks an array of tree nodes recursively and prints it in one of two line notations. Children
 * are indices into that array, and at a negative one both walks print the atom and turn back. The
 * nested walk hands this on to the next call as a style bit, while the chain walk tests the sign
 * itself.
 */
#include "mechanics3/molecule/atom_tree.hpp"

#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/output.hpp"

#include <cstdlib>

using namespace zq;

namespace zq {
namespace {

void printAtom(const AtomTreeNode& node, const int* elements, int style, int numberWidth)
{
    if (style & treeStyle::symbols)
        ZQ_printf("%s", elementSymbol(elements[node.atom - 1]));
    else
        ZQ_printf("%*d", numberWidth, node.atom);
}

void startLine(int depth, int style)
{
    // Depth 2 gives ".. .. ", or ".. .* " for a ring closure; the root gets a bare new line.
    ZQ_printf("\n");
    for (int level = 1; level < depth; ++level)
        ZQ_printf(".. ");
    if (depth > 0)
        ZQ_printf(style & treeStyle::ringClosure ? ".* " : ".. ");
}

void printChain(const AtomTreeNode* nodes, int child, const int* elements, int style)
{
    if (child < 0)
        ZQ_printf("*");
    printAtom(nodes[std::abs(child)], elements, style, 0);
    // Descending from a ring closure as well would circle the ring without end.
    if (child >= 0)
        printSMIRC2(nodes, child, elements, style);
}

} // namespace

} // namespace zq

void printSMIRC(const AtomTreeNode* nodes, int node, int depth, const int* elements, int style)
{
    if (!nodes || node < 0 || (!elements && (style & treeStyle::symbols)))
        return;
    const AtomTreeNode& parent = nodes[node];
    if (style & treeStyle::indented)
        startLine(depth, style);
    printAtom(parent, elements, style, 2);
    if (parent.childCount < 1 || style & treeStyle::ringClosure)
        return;

    const bool bracketed = parent.childCount > 1 || style & treeStyle::alwaysBracket;
    if (bracketed)
        ZQ_printf("(");
    for (int i = 0; i < parent.childCount; ++i) {
        // Style 0 has no commas: atom 1 with the leaves 2 and 3 prints as " 1( 2 3)", and with
        // alwaysBracket as " 1( 2, 3)".
        if (i > 0 && style > 0)
            ZQ_printf(",");
        const int child = parent.children[i];
        printSMIRC(nodes, std::abs(child), depth + 1, elements,
                   child < 0 ? style | treeStyle::ringClosure : style);
    }
    if (bracketed)
        ZQ_printf(")");
}

void printSMIRC2(const AtomTreeNode* nodes, int node, const int* elements, int style)
{
    if (!nodes || node < 0 || (!elements && (style & treeStyle::symbols)))
        return;
    const AtomTreeNode& parent = nodes[node];
    // Runs backwards so that child 0, the main chain, comes last and unbracketed: leaves 2 and 3
    // print as "(3)2".
    for (int i = parent.childCount - 1; i >= 0; --i) {
        const bool sideBranch = i > 0 && parent.children[i] >= 0;
        if (sideBranch)
            ZQ_printf("(");
        printChain(nodes, parent.children[i], elements, style);
        if (sideBranch)
            ZQ_printf(")");
    }
}
