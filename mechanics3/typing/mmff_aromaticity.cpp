#include "mechanics3/typing/mmff_phases.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/typing/mmff_tables.hpp"
#include "mechanics3/typing/mmff_types.hpp"
#include "mechanics3/typing/ring_census.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ranges>
#include <vector>

namespace zq::mmff {
namespace {

/// Aromatic input bonds say nothing of charge, so in a five-ring it is guessed from the make-up.
void guessChargeOfAzole(RingCensus& ring)
{
    const bool isAzolide = (ring.nc3 == 1 && ring.nn2 == 4) || (ring.nc3 == 2 && ring.nn2 == 3);
    if (isAzolide && ring.nPiEs == 5) {
        ring.nLps = 1;
        ring.nPiEs = 4;
        ring.fcharg = -1;
        ring.lonePairAtom.reset();
    }
    ring.cation &= ring.nc3 == 3 && ring.nn3 == 2;
}

bool isConjugated(const RingCensus& ring)
{
    if (ring.size == 5 && ring.nPiEs < 3)
        return false;
    if (ring.size == 6 && (ring.usedN3 || (ring.nPiEs < 5 && (ring.nc3 == 4 || ring.nLps == 2))))
        return false;
    return ring.contin == ring.size;
}

/// What the descriptors ask about a ring as a whole.
struct RingKind {
    int charge = 0; ///< 0 or negative
    bool cation = false, anion = false, pyrrole = false;
};

RingKind kindOf(const RingCensus& ring)
{
    RingKind kind{.charge = std::min(static_cast<int>(std::lrint(ring.fcharg)), 0)};
    if (ring.size == 5) {
        kind.cation = ring.cation || (ring.nc3 == 3 && ring.nn3 == 2 && ring.amidiniumCarbons == 1);
        kind.anion = kind.charge < 0 && ring.nn2 >= 2;
        kind.pyrrole = ring.nc3 == 4 && ring.nn3 == 1;
    }
    return kind;
}

enum class Verdict { NotAromatic, Aromatic, Antiaromatic };

/// Hückel's 4n + 2 rule, with as many of the lone pairs as suit it.
Verdict countToHueckel(const RingCensus& ring, const RingKind& kind)
{
    for (int target = 6; target <= ring.nPiEs + 2 * ring.nLps - kind.charge; target += 4)
        for (int pairs = 0; pairs <= ring.nLps; ++pairs) {
            const int surplus = ring.nPiEs + 2 * pairs - target;
            if (isOneOf(surplus, 0, kind.charge, ring.nn2) || (surplus == 1 && ring.fcharg > 0))
                return Verdict::Aromatic;
            if (surplus == 2)
                return Verdict::Antiaromatic;
        }
    return Verdict::NotAromatic;
}

Verdict judge(const RingCensus& ring, const RingKind& kind)
{
    if (kind.cation || kind.pyrrole || (ring.size >= 5 && ring.delocA == ring.size))
        return Verdict::Aromatic;
    const Verdict verdict = countToHueckel(ring, kind);
    return verdict == Verdict::Aromatic && ring.size == 8 ? Verdict::NotAromatic : verdict;
}

bool fitsPattern(const TypeName& pattern, const TypeName& name)
{
    constexpr int comparedLength = 5;
    for (int k = 0; k < comparedLength && pattern.c_str()[k] != '*'; ++k)
        if (pattern.c_str()[k] != name.c_str()[k])
            return false;
    return true;
}

bool holds(RingCondition condition, const RingCensus& ring)
{
    switch (condition) {
    case RingCondition::FiveTrigonalCarbons:
        return ring.nc3 == 5;
    case RingCondition::WholeRingOnLigandPoint:
        return ring.ligandRun == ring.size;
    default:
        return condition == RingCondition::None;
    }
}

/// One ring's turn in a pass over the rings.
class RingAnalysis {
public:
    RingAnalysis(Typer& typer, const MmffRules& rules, int index, PlanarAtoms& planar)
        : typer_(typer), rules_(rules), ring_(typer.result.rings.rings[index]), number_(index + 1),
          reports_(typer.options.reportsRings() &&
                   (typer.options.messageLevel > 4 || index < briefReportCount)),
          planar_(planar), census_(takeRingCensus(typer, ring_, planar))
    {
    }

    /// True when an atom was retyped.
    bool run()
    {
        printCensus();
        if (census_.size == 5 && census_.delocA == 5)
            guessChargeOfAzole(census_);

        const bool threeCentreBond = census_.size == 3 && census_.bridgingAtoms == 3;
        if (threeCentreBond)
            for (int position = 0; position < 3; ++position)
                setBondAfter(position, etaBond(1));

        if (isConjugated(census_) && !threeCentreBond && !reusesBridgeheadLonePair())
            testAromaticity();
        else if (census_.size == 4)
            typeFourRing();
        else if (census_.size == 3)
            typeThreeRing();
        return retyped_;
    }

    /// Whether the ring's analysis changed an atom's row or a ring bond's type.
    bool changed() const { return changed_; }

private:
    static constexpr int briefReportCount = 11;

    void printCensus() const
    {
        if (reports_) {
            printRingCensus(census_, number_, ring_, typer_.input);
        } else if (typer_.options.reportsRings() && number_ == briefReportCount + 1) {
            ZQ_printf("Ring ***: Too many rings to print\n");
            ZQ_printf("          increase PRINTLEV for all\n\n");
        }
    }

    /// A five-ring fused at a nitrogen whose lone pair already serves the aromatic ring beside it, and
    /// which has a lone pair of its own elsewhere, cannot count that nitrogen's pair a second time.
    bool reusesBridgeheadLonePair() const
    {
        if (census_.size != 5 || !census_.usedN3 || !census_.lonePairAtom)
            return false;
        const int donor = ring_.atoms[*census_.lonePairAtom];
        if (typer_.atoms[donor].element == N && typer_.propsOf(donor).arom)
            return false;
        return std::ranges::any_of(ring_.atoms, [&](int atom) { return isAromaticBridgehead(atom); });
    }

    bool isAromaticBridgehead(int atom) const
    {
        const TypeProps& props = typer_.propsOf(atom);
        if (typer_.atoms[atom].element != N || props.crd != 3 || !props.arom)
            return false;
        const auto holdsAtom = [&](const Ring& other) {
            return &other != &ring_ && other.size() <= 6 &&
                   std::ranges::find(other.atoms, atom) != other.atoms.end();
        };
        return std::ranges::any_of(typer_.result.rings.rings, holdsAtom);
    }

    void printVerdict(Verdict verdict) const
    {
        if (verdict == Verdict::Aromatic)
            ZQ_printf("    Ring %2d is aromatic: (", number_);
        else
            ZQ_printf("    Ring %2d is antiaromatic: (", number_);
        for (int atom : ring_.atoms)
            ZQ_printf(" %4s ", typer_.label(atom));
        ZQ_printf(")\n");
    }

    void setBondAfter(int position, BondType type)
    {
        if (!isCovalent(type))
            planar_.forget();
        const int a = ring_.atoms[position % ring_.size()], b = ring_.atoms[(position + 1) % ring_.size()];
        // An aromatic ring sets each of its bonds from both ends, and again in each later pass.
        if (typer_.bonds.type(a, b) == type && typer_.bonds.type(b, a) == type)
            return;
        changed_ = true;
        ignoreStatus(typer_.bonds.add(a, b, type), "a ring bond is already in the table");
    }

    void setRow(AtomSignature& atom, const TypePattern* row)
    {
        changed_ |= atom.matched != row;
        atom.matched = row;
    }

    void offerRow(AtomSignature& atom, const TypePattern* row)
    {
        if (atom.yieldsTo(*row))
            setRow(atom, row);
    }

    void testAromaticity()
    {
        kind_ = kindOf(census_);
        const Verdict verdict = judge(census_, kind_);
        if (reports_ && verdict != Verdict::NotAromatic)
            printVerdict(verdict);
        if (verdict != Verdict::Aromatic)
            return;
        const std::optional<int> reference = chooseReference();
        for (int position = 0; position < ring_.size(); ++position)
            markAromatic(position, reference);
    }

    /// The position from which those of a five-ring are counted. Two three-bonded nitrogens make a cation
    /// that shares its charge between them, and then no position is told from another.
    std::optional<int> chooseReference()
    {
        if (!census_.lastN3)
            return census_.lonePairAtom;
        if (!census_.lonePairAtom)
            return census_.nn3 == 1 ? census_.lastN3 : std::nullopt;
        const AtomSignature& donor = typer_.atoms[ring_.atoms[*census_.lonePairAtom]];
        if (donor.element != N)
            return census_.lonePairAtom;
        if (donor.bondCount != 3 || census_.nn3 != 2)
            return census_.lastN3;
        kind_.cation = true;
        return std::nullopt;
    }

    RingPosition placeOf(int position, std::optional<int> reference) const
    {
        using enum RingPosition;
        if (!reference)
            return kind_.pyrrole && typer_.propsOf(ring_.atoms[position]).anum == N ? LonePair : NoLonePair;
        const int steps = std::abs(position - *reference);
        return steps == 0 ? LonePair : isOneOf(steps, 1, 4) ? Alpha : Beta;
    }

    const TypePattern* aromaticRule(int atom, RingPosition place) const
    {
        const TypeProps& props = typer_.propsOf(atom);
        const TypeName name = typer_.atoms[atom].name();
        const auto fits = [&](const AromaticDescriptor& d) {
            return d.ringSize == census_.size && d.element == props.anum && d.cationRing == kind_.cation &&
                   d.anionRing == kind_.anion &&
                   (d.ringSize != 5 || d.position == RingPosition::Any || d.position == place) &&
                   fitsPattern(d.pattern, name) && holds(d.condition, census_) &&
                   typer_.result.aProps[d.row.type].crd == props.crd;
        };
        if (const std::vector<int>* positions = rules_.aromaticDescriptors(census_.size, props.anum)) {
            for (const int position : *positions | std::views::reverse)
                if (const AromaticDescriptor& d = rules_.aromD[static_cast<std::size_t>(position)]; fits(d))
                    return &d.row;
            return nullptr;
        }
        for (const AromaticDescriptor& d : rules_.aromD | std::views::reverse)
            if (fits(d))
                return &d.row;
        return nullptr;
    }

    void markAromatic(int position, std::optional<int> reference)
    {
        const int index = ring_.atoms[position];
        AtomSignature& atom = typer_.atoms[index];
        const bool keepsType = isOneOf(atom.type(), AzoleAlphaN, AzoleBetaN);
        const TypePattern* row = keepsType ? nullptr : aromaticRule(index, placeOf(position, reference));
        if (keepsType || row) {
            setBondAfter(position, BondType::Aromatic);
            setBondAfter(position + ring_.size() - 1, BondType::Aromatic);
        }
        if (row && atom.yieldsTo(*row)) {
            if (reports_)
                ZQ_printf(" aromatic atom %4s from %4s to %4s\n", typer_.label(index), atom.name().c_str(),
                          row->name.c_str());
            setRow(atom, row);
            retyped_ = true;
        }
    }

    void typeFourRing()
    {
        for (int index : ring_.atoms) {
            AtomSignature& atom = typer_.atoms[index];
            if (atom.type() == AlkylC) {
                offerRow(atom, &CR4R);
            } else if (isOneOf(atom.type(), VinylC, CarbonylC) && !atom.doubles().empty() &&
                       typer_.atoms[atom.doubles()[0]].element == C) {
                setRow(atom, &CE4R);
                retyped_ = true;
            }
        }
    }

    void typeThreeRing()
    {
        int hydrogens = 0, cations = 0, otherCarbons = 0;
        for (int index : ring_.atoms) {
            AtomSignature& atom = typer_.atoms[index];
            if (isOneOf(atom.type(), RingCationH, BridgingH))
                ++hydrogens;
            else if (atom.element == C)
                ++(isRingCationCarbon(atom.type()) ? cations : otherCarbons);
            if (isOneOf(atom.type(), AlkylC, CyclobutylC))
                offerRow(atom, &CR3R);
        }
        for (int index : ring_.atoms) {
            AtomSignature& atom = typer_.atoms[index];
            if (cations >= 1 && hydrogens + cations + otherCarbons == 3)
                joinRingCation(index);
            else if (hydrogens == 3 && (!atom.matched || atom.matched->priority < H3rPlus.priority))
                setRow(atom, &H3rPlus);
        }
    }

    void joinRingCation(int index)
    {
        AtomSignature& atom = typer_.atoms[index];
        const TypePattern& row = atom.type() == CyclopropylC ? C3cPlus : C3dPlus;
        if (!isOneOf(atom.type(), CyclopropylC, VinylC) || !atom.yieldsTo(row))
            return;
        if (reports_)
            ZQ_printf(" carbocation atom %4s from %4s to %4s\n", typer_.label(index), atom.name().c_str(),
                      row.name.c_str());
        setRow(atom, &row);
        retyped_ = true;
    }

    Typer& typer_;
    const MmffRules& rules_;
    const Ring& ring_;
    int number_;
    bool reports_;
    PlanarAtoms& planar_;
    RingCensus census_;
    RingKind kind_;
    bool retyped_ = false;
    bool changed_ = false;
};

/// A ring of five or more whose atoms cannot all carry a pi system on is left as it is: its census could
/// not make it conjugated. Atoms without a row yet are left to the census, which reports them.
bool breaksPiSystem(const Typer& typer, const Ring& ring)
{
    bool breaks = false;
    for (const int index : ring.atoms) {
        const AtomSignature& atom = typer.atoms[index];
        if (!atom.matched)
            return false;
        const TypeProps& props = typer.propsOf(index);
        breaks |= !(atom.bondCount < props.val || props.arom || props.pilp);
    }
    return breaks;
}

/// What one pass over the rings did.
struct PassOutcome {
    bool retyped = false; ///< an atom was given an aromatic or small-ring row
    bool changed = false; ///< an atom's row or a ring bond's type is not what it was
};

} // namespace

void perceiveAromaticity(Typer& typer, const MmffRules& rules)
{
    const std::vector<Ring>& rings = typer.result.rings.rings;
    if (rings.empty())
        return;
    PlanarAtoms planar(typer.atomCount());
    const bool reports = typer.options.reportsRings();
    const auto runPass = [&] {
        PassOutcome outcome;
        for (int ring = 0; ring < std::ssize(rings); ++ring) {
            const Ring& atoms = rings[ring];
            if (!reports && atoms.size() >= 5 && breaksPiSystem(typer, atoms))
                continue;
            RingAnalysis analysis(typer, rules, ring, planar);
            outcome.retyped |= analysis.run();
            outcome.changed |= analysis.changed();
        }
        return outcome;
    };
    // A ring may count as aromatic only once a ring fused to it does, so the second pass follows any
    // retyping. In a fused system drawn with its double bonds far from the first aromatic ring each
    // pass reaches one ring further: the passes go on while one changes a type or a ring bond.
    if (!runPass().retyped)
        return;
    const int maxPasses = 2 + static_cast<int>(std::ssize(rings));
    for (int pass = 1; pass < maxPasses; ++pass)
        if (!runPass().changed)
            return;
}

} // namespace zq::mmff
