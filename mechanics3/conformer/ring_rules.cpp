// Which ring atoms a search flips: first atom by atom, then six-ring by six-ring.

#include "mechanics3/conformer/bond_kinds.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/move_lists.hpp"
#include "mechanics3/conformer/selection.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <initializer_list>

namespace zq {
namespace {

using atom_code::chairFlip, atom_code::largeRingFlip, atom_code::ringFlip;

// Kept apart from atom_code::none while the rules run; the last loop of run() turns it into none.
// Being negative, it does not count as a flip in neighbourFlips().
constexpr int barred = -1;             ///< must not flip
constexpr int settled = largeRingFlip; ///< in a smaller ring: a plain flip that no six-ring rule may take up

// Works on the caller's codes in place, in an order that matters: codeOfAtom() judges single
// atoms, reviewSixRing() thins out or couples the flips of six-rings, and a last loop replaces the
// working codes. The private base supplies the molecule, rings, rules and atom classes.
class RingRules : Selection {
public:
    // The base is built before the members, so `thorough` can read `m`. It follows
    // FindBoltzmannAverage, not RunFlag3::Thorough, by which selectMoves() multiplies folds.
    RingRules(const Selection& selection, std::span<int> atomCodes)
        : Selection(selection), codes(atomCodes), thorough(m.runFlags3.has(RunFlag3::FindBoltzmannAverage))
    {
    }

    void run()
    {
        trace("\n pass 1 (rings)\n");
        // Ascending order decides the outcome, because the rules look at the codes that ring
        // neighbours have so far. Atoms that are not free keep the code the caller passed in.
        for (int atom = 0; atom < m.natoms(); ++atom)
            if (m.movable[atom] == freeAtom)
                codes[atom] = codeOfAtom(atom);
        if (m.jobOpts.ffCode == ForceField::Sketch)
            std::ranges::fill(codes, barred);
        // Codes changed for one record are seen by the next, so a ring whose first atom is now
        // settled, barred or chairFlip is not reviewed again from that atom.
        for (const ConformerRing& ring : rings.records)
            if (ring.size() == 6 && codes[ring[0]] == ringFlip)
                reviewSixRing(ring);
        // Must come last, since the review tells settled from ringFlip. A settled atom in a ring
        // below largeRingSize leaves as ringFlip; one in a larger ring keeps the value, which is
        // that of largeRingFlip.
        for (int atom = 0; atom < m.natoms(); ++atom) {
            if (codes[atom] == settled && rings.getSmallestRing(atom)->size() < largeRingSize)
                codes[atom] = ringFlip;
            else if (codes[atom] == barred)
                codes[atom] = atom_code::none;
        }
    }

private:
    /// The default rules flip the puckers of five-rings and strained six-rings too; they only turn fewer
    /// bonds.
    bool flipsTightRings() const { return rules.flipsTightRings() || rules.isDefault(); }
    bool isShared(int atom) const { return rings.getSmallestRings(atom).size() > 1; }
    bool neighbourFlips(const ConformerRing& ring) const { return codes[ring[1]] > 0 || codes[ring[-1]] > 0; }

    int codeOfAtom(int atom) const
    {
        const SmallestRings through = rings.getSmallestRings(atom);
        if (through.empty())
            return atom_code::none;
        const ConformerRing& ring = *through.front();
        // A limit of 5 lets a five-ring past this test, but codeInPlainRing() bars it, so it can
        // flip only by way of codeInTightRing(). Three- and four-rings are barred under both
        // limits.
        const int smallestToFlip = flipsTightRings() ? 5 : 6;
        if (through.size() > 1 || isRingLigand(m, ring) || isRingRigid(m, ring) ||
            ring.size() < smallestToFlip)
            return barred;
        const bool tight =
            ring.ringClass.hasAny({RingClass::Unsaturated5, RingClass::Strained6, RingClass::Envelope5});
        return tight ? codeInTightRing(ring) : codeInPlainRing(ring);
    }

    int codeInPlainRing(const ConformerRing& ring) const
    {
        if (ring.size() >= largeRingSize) {
            trace(" ring atom %d found\n", ring[0]);
            return largeRingFlip;
        }
        if (ring.is(RingClass::Flexible6))
            return ringFlip;
        // Looking at the neighbours makes flips alternate around the ring. Take a plain seven-ring
        // below largeRingSize, its free atoms numbered 0 to 6 in order and their codes zero at
        // first: 0, 2 and 4 flip, 1, 3 and 5 are barred by the atom before them, and 6 is barred
        // by 0.
        if (ring.size() == 5 || neighbourFlips(ring))
            return barred;
        trace(" ring atom %d found (ringsize=%d) (%s)\n", ring[0], ring.size(), label(ring[0]));
        return ringFlip;
    }

    int codeInTightRing(const ConformerRing& ring) const
    {
        const int atom = ring[0];
        if (rules.trims())
            return barred;
        // Tested before the shared neighbours, so a flap between two fused atoms still flips.
        if (flipsTightRings() && ring.is(RingClass::Envelope5) && classes[atom] == AtomClass::EnvelopeFlap) {
            trace(" 5ring atom %d found (%s)\n", atom, label(atom));
            return settled;
        }
        if (isShared(ring[1]) && isShared(ring[-1]))
            return barred;
        if (flipsTightRings() && ring.is(RingClass::Strained6)) {
            if (neighbourFlips(ring))
                return atom_code::none;
            trace(" strained 6ring atom %d found (%s)\n", atom, label(atom));
            return ringFlip;
        }
        if (!thorough)
            return barred;
        trace(" ring atom %d found (%s)\n", atom, label(atom));
        return settled;
    }

    // The first case that fits wins, and a ring that fits none keeps its codes from pass 1. The
    // caller has checked that ring[0] has ringFlip.
    void reviewSixRing(const ConformerRing& ring)
    {
        const bool flexible = ring.is(RingClass::Flexible6);
        const bool terminal = flexible && ring.is(RingClass::SingleSubst) && ring.is(RingClass::Terminal);
        const bool onNitrogen =
            ring.special1.atom != noAtom && m.atomicNumbers[ring.special1.atom] == element::N;

        if (thorough && allAre(ring, {4, 2}, ringFlip))
            synchronise(ring);
        else if (rules.skipsRedundantMoves() && terminal && onNitrogen)
            turnOff(" turning off double flip (%d,%d,%d,%d,%d,%d)\n", ring);
        else if (rules.trims() && terminal &&
                 !ring.ringClass.hasAny({RingClass::ParaPair, RingClass::Strained6}))
            turnOff(" turning off double terminal cyclohex (%d,%d,%d,%d,%d,%d)\n", ring);
        else if (rules.trims() && ring.ringClass.hasAny({RingClass::PiperazineLike, RingClass::Strained6}))
            turnOff(" turning off double flip in PIPERAZINE like(%d,%d,%d,%d,%d,%d)\n", ring);
        else if (flexible && codes[ring[3]] == ringFlip && thorough)
            searchBoats(ring);
        else if (flexible && codes[ring[3]] == ringFlip && rules.isDefault() && !isChair(ring))
            flipSingly(ring);
        else if (flexible && codes[ring[3]] == ringFlip)
            correlate(ring);
    }

    /// A ring that is no chair reaches one by flipping a single atom, the bow or the stern of a boat near
    /// its shape; every boat has one of them among three neighbouring atoms.
    void flipSingly(const ConformerRing& ring)
    {
        traceRing(" turning on single flips of C6 that is no chair (%d,%d,%d,%d,%d,%d)\n", ring);
        setAll(ring, {0, 1, 2}, settled);
        setAll(ring, {3, 4, 5}, barred);
    }

    void turnOff(const char* message, const ConformerRing& ring)
    {
        traceRing(message, ring);
        setAll(ring, {0, 1, 2, 3, 4, 5}, barred);
    }

    void correlate(const ConformerRing& ring)
    {
        traceRing(" turning on correlated C6 flip (%d,%d,%d,%d,%d,%d)\n", ring);
        setAll(ring, {0, 3}, chairFlip);
        setAll(ring, {1, 2, 4, 5}, barred);
    }

    void searchBoats(const ConformerRing& ring)
    {
        traceRing(" searching for C6 Boats (%d,%d,%d,%d,%d,%d)\n", ring);
        if (allAre(ring, {5, 4}, ringFlip))
            flipEnds(ring, barred, ringFlip);
        else if (allAre(ring, {1, 2}, settled))
            flipEnds(ring, ringFlip, barred);
        else
            trace(" ...(likely too constrained)\n");
    }

    void synchronise(const ConformerRing& ring)
    {
        // Positions 0, 2 and 4 are known to flip. If 3 and 1 do too, 0 to 3 take part and 4 and 5
        // are barred; if instead 3 and 5 do, 1 and 2 are barred.
        const bool forward = allAre(ring, {3, 1}, ringFlip);
        if (forward || allAre(ring, {3, 5}, ringFlip)) {
            traceRing(" syncronizing c6 flip (%d,%d,%d,%d,%d,%d) for boats and chairs\n", ring);
            flipEnds(ring, forward ? settled : barred, forward ? barred : settled);
        } else {
            traceRing(" syncronizing c6 flip (%d,%d,%d,%d,%d,%d) for boats\n", ring);
            // Positions 0, 2 and 4 keep ringFlip, so a record of the same ring that starts at 2 or
            // 4 is reviewed again, with the same result.
            setAll(ring, {5, 3, 1}, barred);
        }
    }

    /// The first and the opposite atom flip, together if the ring is a chair; the sides get the given codes.
    void flipEnds(const ConformerRing& ring, int forwardSide, int backwardSide)
    {
        setAll(ring, {0, 3}, isChair(ring) ? chairFlip : settled);
        setAll(ring, {1, 2}, forwardSide);
        setAll(ring, {5, 4}, backwardSide);
    }

    bool isChair(const ConformerRing& ring) const
    {
        const auto torsion = [&](int a, int b, int c, int d) {
            return torsionOf(m, ring[a], ring[b], ring[c], ring[d]);
        };
        // Each product compares how two opposite atoms, 0 and 3 or 1 and 4, fold out of the plane
        // of the other four. With folds of 50 degrees, a chair gives two torsions of 130 with the
        // same sign and a positive product; a boat gives 130 and -130 and a negative one.
        return torsion(4, 5, 1, 0) * torsion(5, 4, 2, 3) > 0 && torsion(5, 0, 2, 1) * torsion(0, 5, 3, 4) > 0;
    }

    bool allAre(const ConformerRing& ring, std::initializer_list<int> positions, int code) const
    {
        return std::ranges::all_of(positions, [&](int position) { return codes[ring[position]] == code; });
    }

    void setAll(const ConformerRing& ring, std::initializer_list<int> positions, int code)
    {
        for (int position : positions)
            codes[ring[position]] = code;
    }

    void traceRing(const char* format, const ConformerRing& ring) const
    {
        // The format needs six integer fields. They are not in ring order: first atom, backward
        // side, opposite atom, forward side. Atoms are counted from 0.
        trace(format, ring[0], ring[5], ring[4], ring[3], ring[1], ring[2]);
    }

    std::span<int> codes;
    bool thorough; ///< boats are wanted too
};

} // namespace

void selectRingFlips(const Selection& selection, std::span<int> codes)
{
    RingRules(selection, codes).run();
}

} // namespace zq
