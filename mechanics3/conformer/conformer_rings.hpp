// The rings that a search bends. Unlike the typer's they may be of any size, and each is listed once for
// every one of its atoms, turned to start there.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/flags.hpp>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace zq {

/// What the search set-up answers when a structure that it needs is missing.
constexpr int missingStructure = -10;

/// A position is substituted when a heavy atom hangs on it, and special when it is that or no carbon.
enum class RingClass {
    Aromatic6 = 0,   ///< every position touches a multiple bond
    Flexible6 = 1,   ///< at most two do
    SingleSubst = 2, ///< at most one substituted position
    ParaPair = 4,    ///< a six-ring whose only two special positions face each other
    Terminal = 5,
    Unsaturated5 = 6,
    PiperazineLike = 7,
    Strained6 = 8, ///< has a multiple bond, or is fused to a small ring
    Envelope5 = 9,
};

struct SpecialPosition {
    int atom = noAtom;
    int substituent = noAtom; ///< the last heavy atom that hangs on it
};

struct ConformerRing {
    std::vector<int> atoms; ///< in ring order; a move displaces the first

    // Set by GetAtomClasses.
    Flags<RingClass> ringClass = {};
    SpecialPosition special1 = {};
    SpecialPosition special2 = {}; ///< of a para pair only

    int size() const { return static_cast<int>(atoms.size()); }
    /// Positions go round: -1 is the last.
    int operator[](int position) const { return atoms[(position + size()) % size()]; }
    bool contains(int atom) const { return std::ranges::find(atoms, atom) != atoms.end(); }
    bool is(RingClass property) const { return ringClass.has(property); }
};

/// Up to three rings through one atom, of which none lies inside another; the smallest first.
using SmallestRings = std::vector<const ConformerRing*>;

struct ConformerRings {
    std::vector<ConformerRing> records;

    /// The first record that starts at the atom, or null.
    const ConformerRing* getRing(int atom) const;
    ConformerRing* getRing(int atom);
    /// The smallest record that holds the atom anywhere, or null.
    const ConformerRing* getSmallestRing(int atom) const;
    /// More than one exactly for the shared atoms of fused, bridged and spiro rings.
    SmallestRings getSmallestRings(int atom) const;
};

/// False for a record whose atoms have never been provided for.
inline bool hasBondLists(const Structure& structure)
{
    return !structure.bondLists.empty();
}

/// Replaces the molecule's ring list and drops its ring flips. Answers 1, or missingStructure.
int createRings(MmMolecule& m);

/// The molecule's ring list, made now if it is missing; null if it cannot be made.
ConformerRings* ringsOf(MmMolecule& m);

/// Drops the ring list and the ring flips.
void freeRings(MmMolecule& m);

/// Up to three rings through the atom, the first of at most `limit` atoms; the smallest first.
std::vector<ConformerRing> findRingsC(const Structure& structure, int atom, int limit);

/// The smallest ring along the bond; it starts a, b.
std::optional<ConformerRing> findBondRing(const Structure& structure, int a, int b);

/// The first of the rings of findRingsC that runs along the bond, or null. Release it with freeRing.
ConformerRing* findBondRing_OLD(const MmMolecule& m, int a, int b);
void freeRing(ConformerRing* ring);

/// The same atoms in the same cyclic order, read either way.
bool sameRing(const ConformerRing& a, const ConformerRing& b);

/// Every atom of the smaller ring lies in the larger.
bool isRingSubRing(const ConformerRing& a, const ConformerRing& b);

/// The first record that holds the atom, or both atoms of the bond; else null.
const ConformerRing* atomInRing(MmMolecule& m, int atom);
const ConformerRing* bondInRing(MmMolecule& m, const MmBond& bond);

/// How much ring perception tells: the print level above 2, or PRINT_RINGS.
int ringTraceLevel(const MmMolecule& m);

} // namespace zq
