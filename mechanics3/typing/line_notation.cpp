/*
 * Turns a typed molecule into text by a depth-first walk from one atom. Writer recurses into the
 * neighbours, sorts the branch texts by kind and length, and joins them behind the atom's symbol
 * or type name. `path` holds the atoms that led to the current one; a neighbour found there closes
 * a ring, whose bond gets a number at both ends. Ring records last as long as the Writer, so each
 * of the free functions that need one makes its own.
 */
#include "mechanics3/typing/line_notation.hpp"
#include "ZQUtils/utils/guard.hpp"

#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>
#include <vector>

using namespace zq;

namespace zq {
namespace {

using Branches = std::vector<std::string>;

/// The walk recurses once for each atom of a chain, so longer chains are cut.
constexpr std::size_t longestPath = 500;
// Lies above the 32 numbers that `closures` can give out, so it cannot be mistaken for one of
// them.
constexpr int noFreeLabel = 99;

bool isClosure(std::string_view text)
{
    return text.size() > 1 && text[0] == '%' && text[1] >= '0' && text[1] <= '9';
}

// The first field puts closures and ligand groups ahead, the second orders them, and length counts
// only for the rest: "%1", "e5{ccccc}", "C", "=O", "CC". The key holds a view of `text`, which
// must outlive it.
auto sortKey(std::string_view text)
{
    const bool hasBondMark = text.find_first_of("#-.:=") == 0;
    const std::string_view bare = text.substr(hasBondMark);
    const bool isLigandGroup = bare.size() > 2 && bare[0] == 'e' && bare[2] == '{';
    const int rank = isClosure(bare) ? -1 : isLigandGroup ? bare[1] - '0' : 0;
    return std::tuple{rank == 0, rank, rank == 0 ? text.size() : 0, text};
}

void sortBranches(Branches& branches)
{
    std::erase(branches, "");
    std::ranges::sort(branches, {}, [](const std::string& text) { return sortKey(text); });
}

std::string joined(const Branches& branches, std::string_view separator)
{
    std::string text;
    for (const std::string& branch : branches)
        text.append(text.empty() ? "" : separator).append(branch);
    return text;
}

/// How an atom was reached.
struct Approach {
    BondKind kind = BondKind::Single;
    /// For a member of a ligand group, how many of the latest atoms of the path close no ring with it.
    int excluded = 0;
};

class Writer {
public:
    Writer(Signatures signatures, const TypeTable& properties, Notation style)
        : atoms(signatures), aProps(properties), notation(style), closesRing(signatures.size())
    {
    }

    std::string write(int atom, int depth, Approach approach = {})
    {
        if (!atoms[atom].matched)
            return "?";
        // A marked atom has already been written from the other side of its ring, so only the ring
        // number is due here.
        if (closesRing[atom])
            return closeRing(atom);
        std::string text =
            notation == Notation::Symbols ? symbolOf(atom, approach) : atoms[atom].name().c_str();
        // Depth 1 ends here, while 0, the whole fragment, goes on and stays 0 through the max in
        // branchesOf.
        if (depth != 1 && path.size() < longestPath)
            append(text, branchesOf(atom, depth, approach), approach.excluded != 0);
        return text;
    }

    std::string writeFrom(int parent, int atom, int depth, BondKind kind)
    {
        path.push_back(parent);
        std::string text = write(atom, depth, {kind});
        path.pop_back();
        return text;
    }

    std::string ligandGroup(int metal, int point, int depth)
    {
        const NeighbourList& members = atoms[point].ligands;
        Branches texts;
        // Depth 2 must stop here: less two it would become 0, which means the whole fragment. The
        // group then shows only its size, as in "e5{}".
        if (depth == wholeFragment || depth > 2) {
            // Metal and members go on the path together, so that bonds among them are not
            // followed. With two members they fill the last three places and `excluded` is 3, so
            // only atoms further back can close a ring.
            path.push_back(metal);
            path.insert(path.end(), members.begin(), members.end());
            for (int member : members)
                texts.push_back(write(member, std::max(depth - 2, 0), {.excluded = members.size() + 1}));
            path.resize(path.size() - members.size() - 1);
        }
        return strprintf("e%d{", members.size()) + joined(texts, notation == Notation::Symbols ? "" : ",") +
               "}";
    }

private:
    struct Closure {
        int ancestor = -1, descendant = -1;
        bool open = false;
    };

    std::string symbolOf(int atom, Approach approach) const
    {
        using namespace element;
        const TypeProps& props = aProps[atoms[atom].type()];
        const int z = atoms[atom].element;
        std::string symbol = elementSymbol(z);
        const bool aromatic = props.arom && isOneOf(z, C, N, O, S);
        // The mark is written whatever the bond kind, so both terminal oxygens of a carboxylate
        // read "=O".
        if (!aromatic && isOneOf(z, O, S) && props.crd == 1)
            return "=" + symbol;
        if (aromatic || approach.excluded != 0)
            symbol[0] += 'a' - 'A';
        constexpr ByBondKind<const char*> bondMarks{{"", "=", "#", "#", ""}};
        return aromatic ? symbol : bondMarks[approach.kind] + symbol;
    }

    Branches branchesOf(int atom, int depth, Approach approach)
    {
        Branches branches;
        // A group member is itself on the path while it is written, which keeps it from opening
        // its own group again.
        for (int other : atoms[atom].singles())
            if (atoms[other].element <= element::dummy && !std::ranges::count(path, atom))
                branches.push_back(ligandGroup(atom, other, depth));
        for (BondKind kind : bondKinds)
            for (int other : atoms[atom].groups[kind])
                if (isWritten(other) && (path.empty() || other != path.back()))
                    branches.push_back(
                        branchTo(other, atom, std::max(depth - 1, 0), kind, approach.excluded));
        sortBranches(branches);
        return branches;
    }

    bool isWritten(int atom) const
    {
        const AtomSignature& a = atoms[atom];
        return a.element > element::dummy && (a.element != element::H || a.bondCount != 1);
    }

    std::string branchTo(int other, int atom, int depth, BondKind kind, int excluded)
    {
        const auto onPath = std::ranges::find(path, other);
        if (onPath == path.end())
            return writeFrom(atom, other, depth, kind);
        return path.end() - onPath > excluded ? openRing(other, atom) : "";
    }

    std::string labelOf(const Closure* closure) const
    {
        return strprintf("%%%d", closure == closures.end()
                                     ? noFreeLabel
                                     : static_cast<int>(closure - closures.begin()) + 1);
    }

    // Marking `atom` makes the ancestor stop at closeRing when it later tries the same bond from
    // its side. For three saturated carbons in a ring, 0 goes to 1 and 1 to 2, which finds 0 on
    // the path and opens "%1"; then 0 reaches 2 and closes it, giving "C1CC1".
    std::string openRing(int ancestor, int atom)
    {
        closesRing[atom] = true;
        Closure* const free = std::ranges::find(closures, false, &Closure::open);
        if (free != closures.end())
            *free = {ancestor, atom, true};
        return labelOf(free);
    }

    // Closing a record frees its number for a later ring. A bond without a record gets 99, the
    // same label that openRing gives when no slot is free.
    std::string closeRing(int atom)
    {
        const auto isThisBond = [&](const Closure& c) {
            return c.ancestor == path.back() && c.descendant == atom;
        };
        Closure* const closure = std::ranges::find_if(closures, isThisBond);
        return closure == closures.end() || std::exchange(closure->open, false) ? labelOf(closure) : "%0";
    }

    void append(std::string& text, const Branches& branches, bool bracketsLast) const
    {
        if (notation == Notation::TypeNames) {
            text += branches.empty() ? "" : "(" + joined(branches, ",") + ")";
            return;
        }
        // The last branch runs on without brackets: "%1", "C" and "CC" add "1(C)CC". In a ligand
        // group it is bracketed too, since the next member follows directly and would read as its
        // continuation.
        for (const std::string& branch : branches) {
            const bool continuesChain = &branch == &branches.back() && !bracketsLast;
            text += isClosure(branch) ? branch.substr(1) : continuesChain ? branch : "(" + branch + ")";
        }
    }

    Signatures atoms;
    const TypeTable& aProps;
    Notation notation;
    std::vector<int> path; ///< the ancestors of the atom being written
    std::vector<bool> closesRing;
    std::array<Closure, 32> closures;
};

} // namespace

std::string lineNotation(Signatures signatures, const TypeTable& aProps, int root)
{
    return Writer(signatures, aProps, Notation::Symbols).write(root, wholeFragment);
}

void getTypeDesc(Signatures signatures, int atom, std::string& text, int depth, Notation notation,
                 const TypeTable& aProps)
{
    text = Writer(signatures, aProps, notation).write(atom, depth);
}

void getTypeName(Signatures signatures, int atom, std::string& text, int depth, Notation notation,
                 BondKind kind, int parent, const TypeTable& aProps)
{
    text = Writer(signatures, aProps, notation).writeFrom(parent, atom, depth, kind);
}

void getXTypeDesc(Signatures signatures, int atom, std::string& text, int depth, Notation notation,
                  const TypeTable& aProps)
{
    using enum BondKind;
    constexpr std::pair<BondKind, const char*> passes[] = {
        {Single, "{"}, {Aromatic, "a{"}, {Double, "2{"}, {Triple, "3{"}, {Quad, "4{"}};

    const AtomSignature& centre = signatures[atom];
    text = strprintf("%s.%d", elementSymbol(centre.element), centre.bondCount);
    if (depth <= 1)
        return;
    // One Writer serves all the neighbours, so a ring through the centre can open in one
    // neighbour's text and close in another's: cyclopropane at depth 4 gives "C.4{H}{H}{%1}{CC1}"
    // in symbols.
    Writer writer(signatures, aProps, notation);
    Branches ligandGroups;
    for (const auto& [kind, opening] : passes) {
        Branches branches;
        for (int other : centre.groups[kind]) {
            if (!signatures[other].matched)
                branches.push_back("{?}");
            else if (signatures[other].type() >= 0)
                branches.push_back(opening + writer.writeFrom(atom, other, depth - 1, kind) + "}");
            else if (kind == Single)
                ligandGroups.push_back(writer.ligandGroup(atom, other, depth));
        }
        sortBranches(branches);
        text += joined(branches, "");
    }
    sortBranches(ligandGroups);
    text += joined(ligandGroups, "");
}

} // namespace zq

int cmpSstr(const char* a, const char* b)
{
    // A null sorts after any text, and two nulls are equal.
    if (!allGiven(a, b))
        return (b != nullptr) - (a != nullptr);
    return (sortKey(b) < sortKey(a)) - (sortKey(a) < sortKey(b));
}

namespace zq {

} // namespace zq
