// Atoms beside a ring whose types were chosen for what its atoms were before it proved aromatic.
#include "mechanics3/typing/mmff_phases.hpp"

#include "mechanics3/typing/mmff_tables.hpp"
#include "mechanics3/typing/mmff_types.hpp"

#include <algorithm>

namespace zq::mmff {
namespace {

// False for an empty list, so callers need not check whether an atom has bonds of that kind.
bool anyAtom(const Typer& typer, const NeighbourList& atoms, auto test)
{
    return std::ranges::any_of(atoms, [&](int atom) { return test(typer.atoms[atom]); });
}

bool anyNamed(const Typer& typer, const NeighbourList& atoms, TypeName name)
{
    return anyAtom(typer, atoms, [name](const AtomSignature& atom) { return atom.name() == name; });
}

// Counts atoms that have any one of the given types; an atom adds one at most.
int countOfType(const Typer& typer, const NeighbourList& atoms, auto... types)
{
    return static_cast<int>(
        std::ranges::count_if(atoms, [&](int atom) { return isOneOf(typer.typeOf(atom), types...); }));
}

void reviseAmidiniumNitrogen(const Typer& typer, AtomSignature& nitrogen)
{
    // With three single bonds, a "CB+" neighbour makes this an amidine nitrogen. With two single
    // bonds and a double bond to carbon, it becomes an iminium nitrogen, but only once no
    // neighbour is an amidinium carbon. Otherwise the type stays, which is why a carbon revised
    // later calls for a second pass.
    const NeighbourList &singles = nitrogen.singles(), &doubles = nitrogen.doubles();
    if (singles.size() == 3 && anyNamed(typer, singles, "CB+"))
        nitrogen.matched = &amidineN;
    else if (singles.size() == 2 && doubles.size() == 1 && typer.atoms[doubles[0]].element == C &&
             countOfType(typer, singles, AmidiniumC) + countOfType(typer, doubles, AmidiniumC) == 0)
        nitrogen.matched = &iminiumN;
}

bool carriesOxide(const Typer& typer, const AtomSignature& nitrogen)
{
    // The oxygen may be bound in any of three ways. Aromatic bonds count only when there are
    // three, since two of them are taken up by the ring itself.
    return countOfType(typer, nitrogen.doubles(), SharedOxideO) > 0 ||
           countOfType(typer, nitrogen.singles(), SharedOxideO) > 0 ||
           (nitrogen.aromatics().size() == 3 && countOfType(typer, nitrogen.aromatics(), SharedOxideO) > 0);
}

bool isOnAromaticNitrogen(const Typer& typer, const AtomSignature& nitrogen)
{
    return anyAtom(typer, nitrogen.singles(), [&](const AtomSignature& other) {
        // The match is tested before it is read, because a neighbour may still be untyped. Pyrrole
        // nitrogens do not count, although their type is aromatic.
        return other.matched && other.matched->element == N && typer.result.aProps[other.type()].arom &&
               other.type() != PyrroleN;
    });
}

/// Typed as an amide for a C=C or C=N neighbour that has since become aromatic.
bool isAniline(const Typer& typer, const AtomSignature& nitrogen)
{
    // The name tells apart nitrogens that share the amide type: those named for a nitrogen, C=O or
    // C=S neighbour stay as they are. For the rest, one aromatic neighbour is enough, unless a
    // carbonyl-like carbon is also attached.
    const TypeName name = nitrogen.name();
    if (name.startsWith("NN") || name == "NC=O" || name == "NC=S")
        return false;
    const auto isAromatic = [&](const AtomSignature& atom) {
        // Aromaticity is read from the neighbour's type, not from its bonds, so the ring atoms
        // must have been retyped first.
        return typer.result.aProps[atom.type()].arom != 0;
    };
    const auto isCarbonyl = [](const AtomSignature& atom) {
        return atom.element == C && (atom.name() == "C=O" || atom.name() == "C=S" || atom.name() == "CONN");
    };
    return anyAtom(typer, nitrogen.singles(), isAromatic) && !anyAtom(typer, nitrogen.singles(), isCarbonyl);
}

void reviseNitrogen(const Typer& typer, AtomSignature& nitrogen)
{
    const bool allSingle = nitrogen.singles().size() == 3;
    // At most one branch applies. Names come before types because the two cationic kinds are
    // recognised by name, and a nitrogen that enters one of these branches is not tried against
    // the later ones even if it stays unchanged.
    if (nitrogen.name() == "NCN+") {
        reviseAmidiniumNitrogen(typer, nitrogen);
    } else if (nitrogen.name() == "NGD+") {
        if (allSingle && !anyNamed(typer, nitrogen.singles(), "CGD+"))
            nitrogen.offer(&amidineN);
    } else if (nitrogen.type() == PyridiniumN) {
        if (carriesOxide(typer, nitrogen))
            nitrogen.matched = &pyridineOxideN;
    } else if (allSingle && nitrogen.type() == AmineN) {
        if (isOnAromaticNitrogen(typer, nitrogen))
            nitrogen.matched = &hydrazoneN;
    } else if (allSingle && nitrogen.type() == AmideN && isAniline(typer, nitrogen)) {
        nitrogen.offer(&enamineN);
    }
}

bool hasLostItsNitrogens(const Typer& typer, const AtomSignature& carbon)
{
    const auto count = [&](const NeighbourList& atoms) {
        return countOfType(typer, atoms, AmidiniumN, GuanidiniumN);
    };
    // A double bond counts only if it is the carbon's sole one. With two amidinium or guanidinium
    // nitrogens left the carbon keeps its type; with one or none the charge has nothing to be
    // shared between, and the carbon is given up.
    const int doublyBonded = carbon.doubles().size() == 1 ? count(carbon.doubles()) : 0;
    return count(carbon.singles()) + doublyBonded + count(carbon.aromatics()) <= 1;
}

/// True when an amidinium carbon was given up, which its nitrogens have yet to see.
bool reviseAtoms(Typer& typer)
{
    bool changedCarbon = false;
    // Atoms change in place and in index order, so an atom sees the new types of those before it
    // and the old types of those after it.
    for (AtomSignature& atom : typer.atoms) {
        if (atom.element == N) {
            reviseNitrogen(typer, atom);
        } else if (atom.element == C && atom.type() == AmidiniumC && hasLostItsNitrogens(typer, atom)) {
            atom.matched = &iminiumC;
            changedCarbon = true;
        }
    }
    return changedCarbon;
}

} // namespace

void applyPostAromaticRules(Typer& typer)
{
    // Suppose nitrogen 2 is doubly bonded to amidinium carbon 5. The first pass reaches the
    // nitrogen while the carbon still has its old type and leaves it; then the carbon becomes
    // iminium. The second pass finds no amidinium carbon and can make the nitrogen iminium too.
    // There is no third pass.
    if (reviseAtoms(typer))
        reviseAtoms(typer);
}

} // namespace zq::mmff
