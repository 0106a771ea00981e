/*
 * Sorts atoms into functional groups and rings into shape classes, purely from elements, bond
 * counts, bond types and torsions. Rings come first, one at a time: each gets its substitution
 * pattern and shape bits, and a puckered five-ring also marks its flap atoms in the class list
 * that the atom pass later fills. The atom pass then works outwards from terminal atoms to small
 * groups, larger groups and alkyl chains, each stage reading the classes left by the one before.
 * Finally, nitrogens still without a class are tested for a multiple bond.
 */
#include "mechanics3/conformer/atom_classes.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/conformer/bond_kinds.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/move_lists.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <zqmin/runtime/text.h>

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace zq {
namespace {

using enum AtomClass;

/// Asks for exactly `count` neighbours of one class.
struct Need {
    // A need with None is always met, so a defaulted one adds no condition, whereas {TerminalH, 0}
    // insists that there is no such neighbour.
    AtomClass of = None;
    int count = 0;
};

struct GroupRule {
    AtomClass result;
    int element, bondCount;
    Need first = {}, second = {};
};

// Each table builds on the classes of those before it; within one, the first row that fits holds.
constexpr GroupRule terminalAtoms[] = {
    {TerminalH, element::H, 1},
    {TerminalF, element::F, 1},
    {TerminalCl, element::Cl, 1},
};
constexpr GroupRule smallGroups[] = {
    {Methyl, element::C, 4, {TerminalH, 3}}, {CF3, element::C, 4, {TerminalF, 3}},
    {CCl3, element::C, 4, {TerminalCl, 3}},  {NH2, element::N, 3, {TerminalH, 2}},
    {OH, element::O, 2, {TerminalH, 1}},     {Oxo, element::O, 1, {TerminalH, 0}},
};
// Needs are exact counts, so Methoxy takes two rows: the oxygen of dimethyl ether has two Methyl
// neighbours and fits only the second.
constexpr GroupRule largerGroups[] = {
    {Ethyl, element::C, 4, {TerminalH, 2}, {Methyl, 1}},
    {TertButyl, element::C, 4, {TerminalH, 0}, {Methyl, 3}},
    {Carboxyl, element::C, 3, {OH, 1}, {Oxo, 1}},
    {Carboxylate, element::C, 3, {Oxo, 2}},
    {Methoxy, element::O, 2, {Methyl, 1}},
    {Methoxy, element::O, 2, {Methyl, 2}},
};

// Any type but Single counts, in the ring or outside it, so a ring carbon bearing C=O qualifies.
bool hasMultipleBond(const Structure& structure, int atom)
{
    return std::ranges::any_of(structure.bondLists[atom],
                               [&](int bond) { return structure.bonds[bond].type != BondType::Single; });
}

// Holds the structure by reference, so it must not outlive it. Call classifyRing for the rings
// before classifyAtoms, which returns a copy of the classes, flaps included.
class Classifier {
public:
    Classifier(const Structure& structure, const ConformerRings& rings)
        : structure_(structure), classes_(structure.natoms(), None), secondRingSizes_(structure.natoms())
    {
        for (int atom = 0; atom < structure.natoms(); ++atom)
            if (const SmallestRings through = rings.getSmallestRings(atom); through.size() > 1)
                secondRingSizes_[atom] = through[1]->size();
    }

    void classifyRing(ConformerRing& ring)
    {
        // Rebuilds the record from its atoms alone, so special positions and class bits from an
        // earlier call cannot linger.
        ring = ConformerRing{ring.atoms};
        markSubstitution(ring);
        const auto touched =
            std::ranges::count_if(ring.atoms, [&](int atom) { return hasMultipleBond(structure_, atom); });
        // Up to two touched atoms still pass as saturated: cyclohexene has 2 and stays flexible,
        // while a cyclohexadiene has 4 and does not.
        const bool saturated = touched < 3;
        if (ring.size() == 5) {
            ring.ringClass.set(RingClass::Unsaturated5, !saturated);
            // markFlaps also writes atom classes; the short circuit keeps it from marking atoms of
            // an unsaturated ring.
            ring.ringClass.set(RingClass::Envelope5, saturated && markFlaps(ring));
        } else if (ring.size() == 6) {
            ring.ringClass.set(RingClass::Aromatic6, touched == 6);
            ring.ringClass.set(RingClass::Flexible6, saturated);
            ring.ringClass.set(RingClass::PiperazineLike, saturated && hasParaNitrogens(ring));
            ring.ringClass.set(RingClass::Strained6, touched < 6 && isStrained(ring));
        }
    }

    std::vector<AtomClass> classifyAtoms()
    {
        apply(terminalAtoms);
        apply(smallGroups);
        apply(largerGroups);
        // Ends because a sweep reports growth only after classing at least one atom that had none,
        // and no sweep takes a class away.
        while (extendChains()) {
        }
        for (int atom = 0; atom < structure_.natoms(); ++atom)
            if (isUnclassified(atom, element::N) && hasMultipleBond(structure_, atom))
                classes_[atom] = PlanarN;
        return classes_;
    }

private:
    // With several substituents the last one listed wins. A neighbour in a fused ring counts as a
    // substituent too, since only the adjacent ring atoms are passed over.
    int lastSubstituent(const ConformerRing& ring, int position) const
    {
        int last = noAtom;
        for (const Neighbour& other : bondedTo(structure_, ring[position], ring[position - 1]))
            if (other.atom != ring[position + 1] && structure_.atomicNumbers[other.atom] != element::H)
                last = other.atom;
        return last;
    }

    void markSubstitution(ConformerRing& ring) const
    {
        std::vector<int> special;
        int substituted = 0;
        for (int position = 0; position < ring.size(); ++position) {
            const bool bears = lastSubstituent(ring, position) != noAtom;
            substituted += bears;
            if (bears || structure_.atomicNumbers[ring[position]] != element::C)
                special.push_back(position);
        }
        // Positions are collected in ascending order, so opposite corners always differ by exactly
        // 3. A morpholine substituted at nitrogen, with N at 0 and O at 3, gives 3 - 0 = 3; only
        // one position bears a group, so the ring is also Terminal.
        const bool para = ring.size() == 6 && special.size() == 2 && special[1] - special[0] == 3;
        if (!special.empty())
            ring.special1 = {ring[special[0]], lastSubstituent(ring, special[0])};
        if (para)
            ring.special2 = {ring[special[1]], lastSubstituent(ring, special[1])};
        ring.ringClass.set(RingClass::ParaPair, para);
        ring.ringClass.set(RingClass::SingleSubst, substituted <= 1);
        ring.ringClass.set(RingClass::Terminal, substituted <= 1 && (para || special.size() <= 1));
    }

    bool hasParaNitrogens(const ConformerRing& ring) const
    {
        // Relies on markSubstitution having run, as special2 is filled only for a para pair.
        return ring.is(RingClass::ParaPair) && structure_.atomicNumbers[ring.special1.atom] == element::N &&
               structure_.atomicNumbers[ring.special2.atom] == element::N;
    }

    bool isStrained(const ConformerRing& ring) const
    {
        for (int position = 0; position < ring.size(); ++position) {
            const int here = ring[position], next = ring[position + 1];
            // Both ends of the bond must lie in a second ring. Testing the size at `next` alone
            // still covers each ring atom once, because the indexing wraps round.
            const bool fused = secondRingSizes_[here] > 0 && secondRingSizes_[next] > 0;
            if (!isSingleBond(structure_, here, next) || (fused && secondRingSizes_[next] < largeRingSize))
                return true;
        }
        return false;
    }

    /// The best flaps are those least tied to other rings, and among them the most bent. False if the ring
    /// is flat.
    bool markFlaps(const ConformerRing& ring)
    {
        struct Flap {
            int atom, ties;
            double bend;
        };
        std::vector<Flap> flaps;
        for (int position = 0; position < ring.size(); ++position) {
            const int before = ring[position - 1], atom = ring[position], after = ring[position + 1];
            // `after` and `before` are not bonded: the line between them is the hinge about which
            // the flap atom folds away from the rest of the ring.
            const double bend = twistOf(torsionOf(structure_, ring[position + 2], after, before, atom));
            // If atoms 0 and 1 have a second ring of size 6 and the others none, atom 3 scores 0,
            // atoms 2 and 4 score 6, and atoms 0 and 1 score 12, so atom 3 comes first if it is
            // bent enough.
            const int ties = secondRingSizes_[before] + secondRingSizes_[atom] + secondRingSizes_[after];
            if (secondRingSizes_[atom] < largeRingSize && bend > toRadians(9))
                flaps.push_back({atom, ties, bend});
        }
        // The bend is negated so that, at equal ties, the larger one sorts first; the stable sort
        // leaves full equals in ring order.
        std::ranges::stable_sort(flaps, {},
                                 [](const Flap& flap) { return std::pair(flap.ties, -flap.bend); });
        for (std::size_t place = 0; place < 2 && place < flaps.size(); ++place)
            classes_[flaps[place].atom] = EnvelopeFlap;
        return !flaps.empty();
    }

    int neighboursOfClass(int atom, AtomClass wanted) const
    {
        return static_cast<int>(std::ranges::count_if(structure_.bondLists[atom], [&](int bond) {
            return classes_[structure_.bonds[bond].otherAtom(atom)] == wanted;
        }));
    }

    // Classes change in place during the pass, so a row should not need a class that its own table
    // assigns. A match replaces whatever class the atom held.
    void apply(std::span<const GroupRule> rules)
    {
        for (int atom = 0; atom < structure_.natoms(); ++atom) {
            const auto has = [&](Need need) {
                return need.of == None || neighboursOfClass(atom, need.of) == need.count;
            };
            const auto rule = std::ranges::find_if(rules, [&](const GroupRule& row) {
                return row.element == structure_.atomicNumbers[atom] &&
                       row.bondCount == bondCountOf(structure_, atom) && has(row.first) && has(row.second);
            });
            if (rule != rules.end())
                classes_[atom] = rule->result;
        }
    }

    bool isUnclassified(int atom, int element) const
    {
        return classes_[atom] == None && structure_.atomicNumbers[atom] == element;
    }

    /// One sweep; false when no chain grew.
    bool extendChains()
    {
        bool grew = false;
        for (int atom = 0; atom < structure_.natoms(); ++atom) {
            if (!isUnclassified(atom, element::C) || bondCountOf(structure_, atom) != 4)
                continue;
            int alkyls = 0;
            for (AtomClass alkyl : {Methyl, Ethyl, TertButyl, AlkylChain})
                alkyls += neighboursOfClass(atom, alkyl);
            // Exactly one alkyl neighbour means growth from one end only. In hexane the middle
            // carbon met first joins the chain; the other then sees two alkyl neighbours and stays
            // None.
            if (alkyls == 1 && neighboursOfClass(atom, TerminalH) == 2) {
                classes_[atom] = AlkylChain;
                grew = true;
            }
        }
        return grew;
    }

    const Structure& structure_;
    std::vector<AtomClass> classes_;
    std::vector<int> secondRingSizes_; ///< 0 for an atom in fewer than two rings
};

void printRingClasses(const MmMolecule& m, const ConformerRings& rings)
{
    // Twelve bits fill the three hex digits printed at the end of the row, so the two widths
    // belong together.
    constexpr int bitCount = 12;
    ZQ_printf("  Ring Desscription:\n");
    for (int number = 1; const ConformerRing& ring : rings.records) {
        std::array<char, 4 * bitCount> bits{};
        ZQ_printf(" %5d: %5s size=%2d [%s x%03x]\n", number++, m.labels[ring[0]].c_str(), ring.size(),
                  bin2str(bits.data(), bitCount, ring.ringClass.word), ring.ringClass.word);
    }
}

} // namespace

std::vector<AtomClass> GetAtomClasses(const MmMolecule& m, ConformerRings& rings)
{
    Classifier classifier(m, rings);
    // Every ring must be done before the trace, which prints the finished class bits, and before
    // classifyAtoms, which leaves a flap nitrogen as it is instead of making it PlanarN.
    for (ConformerRing& ring : rings.records)
        classifier.classifyRing(ring);
    if (ringTraceLevel(m) > 2 && !rings.records.empty())
        printRingClasses(m, rings);
    return classifier.classifyAtoms();
}

} // namespace zq
