// Which bonds a search turns: every single bond that could, less those whose turning gives nothing new.

#include "mechanics3/conformer/bond_kinds.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/geometry_moves.hpp"
#include "mechanics3/conformer/selection.hpp"
#include "mechanics3/conformer/selection_rules.hpp"
#include "mechanics3/conformer/substituent_ranks.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <vector>

namespace zq {
namespace {

// A bond's code is its fold, and 0 means that it does not turn. findRotors() fills in the
// candidates and the later passes take some away; many tests read the codes of other bonds, so the
// order of the passes affects which rotors remain.
class RotorRules : Selection {
public:
    RotorRules(const Selection& selection, std::span<int> bondCodes) : Selection(selection), codes(bondCodes)
    {
    }

    void run()
    {
        trace(" pass 2 (bonds)\n");
        findRotors();
        trace(" pass 3 (bonds)\n");
        // Ends because a sweep that asks for another has set at least one code to 0, and no sweep
        // sets one back.
        for (int sweep = 1; dropIdleRotors(sweep); ++sweep) {
        }
        if (rules.skipsRedundantMoves()) {
            trace(" pass 4 (bonds)\n");
            dropWhere(&RotorRules::hasParaRotor, " removing 1 of para-benzene bond %3d %4s-%4s (%d)\n");
        }
        trace(" pass 5 (bonds)\n");
        // Comes after the sweeps and the para test, which both read the fold. A threefold bond cut
        // to 2 beforehand would fail the symmetry test at an end with four bonds, and could pass
        // for a twofold bond on benzene.
        if (rules.trims())
            trimNitrogenRotors();
        if (m.runFlags.has(RunFlag::Frozen))
            dropWhere(&RotorRules::isHeldAtBothEnds, " removing frozen bond %3d %4s-%4s (%d)\n");
        dropWhere(&RotorRules::hasNoSideToMove, "  bond %3d : %4s-%4s removed (in big ring)\n");
        traceRotors();
    }

private:
    bool canTurn(const MmBond& bond) const
    {
        double esterTorsion = 0;
        if (isBondLigand(m, bond) || isBondTerminal(m, bond) || isBondRigid(m, bond) || bondInRing(m, bond))
            return false;
        if (!rules.turnsAmides() && isBondAmide(m, bond))
            return false;
        // isBondEster() fills in the torsion, so it has to be called before the comparison. Unless
        // the rules turn cis esters, one reported at 10 degrees is refused, while one at 170
        // passes on to the next tests.
        if (!rules.turnsCisEsters() && isBondEster(m, bond, &esterTorsion) && esterTorsion < 90)
            return false;
        if (!rules.movesHydrogens() && isBondxHn(m, bond))
            return false;
        return !isBondNitro(m, bond) && !isBondMethyl(m, bond) && !isBondLinear(m, bond);
    }

    void findRotors()
    {
        // Bonds that cannot turn are not written, so the caller has to pass in zeros for them.
        for (const MmBond& bond : m.bonds)
            if (canTurn(bond)) {
                codes[bond.index] = bondFold(m, bond);
                traceBond(" found bond %3d %4s-%4s (%d)\n", bond);
            }
    }

    /// True if another sweep is due: without one rotor, the group that held it may be symmetric.
    bool dropIdleRotors(int sweep)
    {
        const auto isAcidHydroxyl = [&](int carbon, int oxygen) {
            return classes[carbon] == AtomClass::Carboxyl && classes[oxygen] == AtomClass::OH;
        };
        bool dropped = false;
        // A drop takes effect at once. If an inner bond comes before the outer rotor that keeps
        // it, the inner one is tested too early in this sweep and is caught in the next.
        for (const MmBond& bond : m.bonds) {
            if (codes[bond.index] == 0)
                continue;
            if (const char* message = whyIdle(bond)) {
                drop(message, bond, sweep);
                dropped = true;
            } else if (eitherWay(bond, isAcidHydroxyl)) {
                drop(" removing carboxylic OH rotation %3d %4s-%4s (%d)\n", bond);
            }
        }
        return dropped;
    }

    /// The message for a rotor that is not worth turning, or null.
    const char* whyIdle(const MmBond& bond) const
    {
        // An end in a flexible six-ring is never taken as symmetric here, whatever groups it
        // bears.
        const auto symmetric = [&](int end, int partner) {
            return !liesIn(end, RingClass::Flexible6) && isBondSymmetric(end, partner, codes[bond.index]);
        };
        if (eitherWay(bond, symmetric))
            return " removing symmetric bond %3d %4s-%4s (%d) pass %d\n";
        if (isDontSpinGroup(classes[bond.atom1]) || isDontSpinGroup(classes[bond.atom2]))
            return " removing special group bond %3d %4s-%4s (%d)\n";
        return rules.trims() ? whyTrimmed(bond) : nullptr;
    }

    const char* whyTrimmed(const MmBond& bond) const
    {
        const auto onBenzene = [&](int end) {
            return codes[bond.index] == 2 && liesIn(end, RingClass::Aromatic6);
        };
        if (eitherWay(bond, [&](int a, int b) { return onBenzene(a) && isModePharmGroupBenz(classes[b]); }))
            return " removing special benzene bond %3d %4s-%4s (%d)\n";
        // The fold is given as 3 because onBenzene() has already required a code of 2, which an
        // end with four bonds would fail. This finds groups with three like branches on a benzene
        // ring.
        if (eitherWay(bond, [&](int a, int b) { return onBenzene(a) && isBondSymmetric(b, a, 3); }))
            return " removing special benzene(2) bond %3d %4s-%4s (%d)\n";
        if (isModePharmGroup(classes[bond.atom1]) || isModePharmGroup(classes[bond.atom2]))
            return " removing flip of special group %3d %4s-%4s (%d)\n";
        const auto inChain = [&](int a, int b) {
            return classes[a] == AtomClass::AlkylChain && isAlkylGroup(classes[b]);
        };
        return eitherWay(bond, inChain) ? " removing special alkyl bond %3d %4s-%4s (%d)\n" : nullptr;
    }

    bool liesIn(int atom, RingClass property) const
    {
        // The ring is null for an atom outside any ring, which then counts as lacking the
        // property.
        const ConformerRing* ring = rings.getSmallestRing(atom);
        return ring && ring->is(property);
    }

    /// Whether the centre bears `folds` like and rigid groups, which a turn of the bond only exchanges.
    bool isBondSymmetric(int centre, int partner, int folds) const
    {
        // The fold must equal the number of groups besides the partner: a centre with four bonds
        // needs 3, one with three bonds needs 2.
        if (folds != bondCountOf(m, centre) - 1)
            return false;
        std::vector<int> groups;
        for (const Neighbour& other : bondedTo(m, centre, partner))
            groups.push_back(other.atom);
        // Like groups are not enough: a rotor further out can make them differ, so the bond stays
        // until that rotor has been dropped.
        return cmpAtoms(m, groups, {}, centre) == 1 && !isBondSelected(centre, partner);
    }

    /// Whether there is a rotor beyond `atom`, seen from `from`.
    bool isBondSelected(int atom, int from) const
    {
        AtomFlags beyond = initAtomFlags(m, {from});
        buildAtomFlags(m, atom, beyond);
        return std::ranges::any_of(m.bonds, [&](const MmBond& bond) {
            // Both ends must be marked, so a rotor that touches the region beyond `atom` with one
            // end does not count.
            return codes[bond.index] != 0 && beyond[bond.atom1] == AtomFlag::Moves &&
                   beyond[bond.atom2] == AtomFlag::Moves;
        });
    }

    /// Of two rotors that face each other across a benzene ring, one is enough.
    bool hasParaRotor(const MmBond& bond) const
    {
        return codes[bond.index] == 2 && eitherWay(bond, [&](int end, int) {
                   const ConformerRing* ring = rings.getSmallestRing(end);
                   if (!ring || !ring->is(RingClass::Aromatic6) || !ring->is(RingClass::ParaPair))
                       return false;
                   // An end that is not special1 is taken to be special2, so the ring's other
                   // special position is the one across.
                   const SpecialPosition across =
                       end == ring->special1.atom ? ring->special2 : ring->special1;
                   const int other = getBondNumber(m, across.atom, across.substituent);
                   // Since dropWhere() clears codes as it goes, the first bond of a pair is
                   // removed and the second, finding its partner at 0, stays.
                   return other != noBondNumber && codes[other] > 0;
               });
    }

    void trimNitrogenRotors()
    {
        // Two such bonds then give 4 combinations of settings in place of 9.
        for (const MmBond& bond : m.bonds)
            if (codes[bond.index] == 3 &&
                isOneOf(element::N, m.atomicNumbers[bond.atom1], m.atomicNumbers[bond.atom2]))
                codes[bond.index] = 2;
    }

    /// Whether both ends bear atoms that are frozen, or of one rigid group.
    bool isHeldAtBothEnds(const MmBond& bond) const
    {
        constexpr std::size_t maxMarks = 3;
        std::vector<int> marks;
        for (const Neighbour& other : bondedTo(m, bond.atom1, bond.atom2))
            if (m.movable[other.atom] != freeAtom) {
                // Holds at most three marks; a further one replaces the last, so 1, 2, 3, 4 would
                // leave 1, 2, 4.
                marks.resize(std::min(marks.size() + 1, maxMarks));
                marks.back() = m.movable[other.atom];
            }
        return std::ranges::any_of(bondedTo(m, bond.atom2, bond.atom1), [&](Neighbour other) {
            // Free atoms never match, as their mark was not collected. Two held atoms match only
            // if their marks are equal.
            return std::ranges::count(marks, m.movable[other.atom]) > 0;
        });
    }

    bool hasNoSideToMove(const MmBond& bond) const { return sideOfRotor(m, bond).empty(); }

    void dropWhere(bool (RotorRules::*test)(const MmBond&) const, const char* message)
    {
        for (const MmBond& bond : m.bonds)
            if (codes[bond.index] != 0 && (this->*test)(bond))
                drop(message, bond);
    }

    void drop(const char* message, const MmBond& bond, int sweep = 0)
    {
        // Traced before the code is cleared, because the message prints the fold.
        traceBond(message, bond, sweep);
        codes[bond.index] = 0;
    }

    /// The format takes as many as it needs of: the bond's number, its two labels, its code, and the sweep.
    void traceBond(const char* format, const MmBond& bond, int sweep = 0) const
    {
        // Bonds are printed counting from 1, though the codes are indexed from 0.
        trace(format, bond.index + 1, label(bond.atom1), label(bond.atom2), codes[bond.index], sweep);
    }

    void traceRotors() const
    {
        if (std::ranges::any_of(codes, [](int code) { return code != 0; }))
            trace("\nFinal Selected bonds:\n");
        for (const MmBond& bond : m.bonds)
            if (codes[bond.index] != 0)
                traceBond("  bond %3d : %4s-%4s (%d)\n", bond);
    }

    std::span<int> codes;
};

} // namespace

void selectRotors(const Selection& selection, std::span<int> codes)
{
    RotorRules(selection, codes).run();
}

} // namespace zq
