/*
 * Refines the types of oxygens, carbons and nitrogens by their surroundings, then tries the open
 * section of the rules, and gives X types to atoms still without a type, terminal hydrogens
 * excepted. The steps share the matched row of the atoms in typer.atoms and overwrite it in place,
 * so a result depends on the types that the neighbours have at that moment. A context rule is
 * looked up at a neighbouring atom, and the row found is offered to the atom being refined. X
 * types belong last, as they fill whatever the other steps leave unmatched.
 */
#include "mechanics3/typing/mmff_phases.hpp"

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/scratch_array.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/typing/mmff_tables.hpp"
#include "mechanics3/typing/mmff_types.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zq::mmff {
namespace {

/// The built-in tables of context rules, which never change, so that what they find goes to the memo.
const TypePattern* bestContextRule(const Typer& typer, Rules table, int atom)
{
    const std::array tables{st1, st2, st3, st4, st5, st6, st7, st9};
    const auto known = std::ranges::find_if(tables, [&](Rules t) { return t.data() == table.data(); });
    // Both address and length must agree, so a shorter span that begins where a listed table does
    // is looked up without the memo.
    if (known == tables.end() || table.size() != known->size())
        return typer.bestRule(table, atom);
    static const std::uint64_t stamp = nextRuleStamp();
    // The place in the array goes into the key and keeps the tables apart: st1 gets
    // firstContextPart + 0 and st9, the eighth, + 7. If two shared a number, one could be answered
    // with the other's row.
    const int part = Typer::firstContextPart + static_cast<int>(known - tables.begin());
    return memoised(typer.memo, table, typer.keyOf(atom, stamp, part, true),
                    [&] { return typer.bestRule(table, atom); });
}

/// The rules that tell a terminal oxygen of this name apart by its centre.
Rules rulesForOxide(TypeName name)
{
    // "O-" is compared whole and not as a prefix, because "O-S" begins with it too and has to
    // reach the test for st2.
    if (name.startsWith("ON") || name.startsWith("O2N") || name == "O-" || name.startsWith("O=N") ||
        name.startsWith("O3N"))
        return st1;
    if (name.startsWith("O-S") || name.startsWith("OSM") || name.startsWith("O=S"))
        return st2;
    if (name.startsWith("OP") || name.startsWith("O=P"))
        return st3;
    // A name that fits no test yields an empty table.
    return name.startsWith("OCl") ? st4 : Rules();
}

void refineOxygen(Typer& typer, AtomSignature& oxygen)
{
    if (!isOneOf(oxygen.type(), CarbonylO, SharedOxideO))
        return;
    // The look-up runs on the centre, but its result goes to the oxygen.
    if (const auto centre = centreOf(oxygen))
        oxygen.offer(bestContextRule(typer, rulesForOxide(oxygen.name()), *centre));
}

void typeCarboxylateOxygens(Typer& typer, int carbon)
{
    for (const Neighbour& bond : typer.bonds.neighbours(carbon)) {
        AtomSignature& partner = typer.atoms[bond.atom];
        // Both names lead to one row, so two oxygens that matched differently, one as OM2 and one
        // as O=C, end up alike.
        if (partner.name().startsWith("OM2") || partner.name().startsWith("O=C"))
            partner.matched = &O2CM;
    }
}

/// The nitrogens over which a three-coordinate carbon could spread a positive charge.
struct AmidineGroup {
    NeighbourList nitrogens;
    // Nitrogens that already have a cationic type, counted by their bond to the carbon. Those on
    // single bonds are listed above but not counted.
    int cationicByDoubleBond = 0, cationicByAromaticBond = 0;
};

AmidineGroup amidineGroupAround(const Typer& typer, const AtomSignature& carbon)
{
    AmidineGroup group;
    for (BondKind kind : {BondKind::Single, BondKind::Aromatic, BondKind::Double})
        for (int index : carbon.groups[kind]) {
            const AtomSignature& atom = typer.atoms[index];
            // A terminal oxygen rules out the whole group, even after nitrogens have been
            // collected; given an empty group, typeAmidinium changes nothing.
            if (atom.element == O && atom.bondCount == 1)
                return {};
            // The =NR of a neutral amidine has only two bonds, so it is neither listed nor
            // counted.
            if (atom.matched && atom.element == N && atom.bondCount == 3 &&
                !isOneOf(atom.type(), ImineOxideN, AzoleOxideN)) {
                const bool cationic = isOneOf(atom.type(), IminiumN, AmidiniumN, GuanidiniumN);
                group.nitrogens.add(index);
                group.cationicByDoubleBond += cationic && kind == BondKind::Double;
                group.cationicByAromaticBond += cationic && kind == BondKind::Aromatic;
            }
            if (kind == BondKind::Double)
                break;
        }
    return group;
}

// The number of nitrogens selects the rows. Three of them, one double-bonded and typed IminiumN,
// give cationicByDoubleBond = 1 and a size of 3, so the carbon becomes CGDp and all three
// nitrogens NGDp, wherever the double bond was drawn.
void typeAmidinium(Typer& typer, int index)
{
    AtomSignature& carbon = typer.atoms[index];
    const AmidineGroup group = amidineGroupAround(typer, carbon);
    const auto assign = [&](const TypePattern& carbonRule, const TypePattern& nitrogenRule) {
        carbon.matched = &carbonRule;
        for (int nitrogen : group.nitrogens)
            typer.atoms[nitrogen].matched = &nitrogenRule;
    };

    // Three single bonds may as well mean an anion or a radical, so there it takes a hint.
    const bool allSingle = carbon.singles().size() == 3;
    const std::string_view hint = typer.input.hints.hintText(index);
    // With three single bonds, "+" or "+1" makes a cation, while no hint, "-1" and exactly "+0" do
    // not. Otherwise one cationic nitrogen on a double bond is enough, but on aromatic bonds it
    // takes two.
    const bool isCation = allSingle ? !hint.empty() && !hint.starts_with('-') && hint != "+0"
                                    : group.cationicByDoubleBond >= 1 || group.cationicByAromaticBond >= 2;
    if (!isCation)
        return;
    if (group.nitrogens.size() == 3) {
        assign(CGDp, NGDp);
    } else if (group.nitrogens.size() == 2) {
        assign(CNNp, NCNp);
    } else if (group.nitrogens.size() == 1 && allSingle) {
        // A lone nitrogen counts only for a hinted carbon with three single bonds. The bond
        // between the two is then entered as double to agree with their new types.
        assign(CplusNplus, NplusCplus);
        ignoreStatus(typer.bonds.add(index, group.nitrogens[0], BondType::Double),
                     "a bond already in the table");
    }
}

// If several atoms fit, the first in list order is taken. Asking for type 0 finds an atom that has
// no type yet.
std::optional<int> firstOfType(const Typer& typer, const NeighbourList& atoms, auto... types)
{
    const auto found =
        std::ranges::find_if(atoms, [&](int atom) { return isOneOf(typer.typeOf(atom), types...); });
    return found == atoms.end() ? std::nullopt : std::optional(*found);
}

bool isAzoNitrogen(const Typer& typer, int index)
{
    const AtomSignature& atom = typer.atoms[index];
    return atom.type() == ImineN && !atom.doubles().empty() && typer.atoms[atom.doubles()[0]].element == N;
}

/// A nitrogen with three single bonds whose lone pair a neighbour draws on.
void refineAmine(const Typer& typer, AtomSignature& nitrogen)
{
    // Each of the three steps tests the type that the one before left, so their order matters.
    if (nitrogen.type() == AmineN)
        for (int other : nitrogen.singles())
            if (typer.typeOf(other) == PhosphateP)
                nitrogen.offer(bestContextRule(typer, st9, other));

    if (isOneOf(nitrogen.type(), EnamineN, AmideN))
        for (int other : nitrogen.singles()) {
            if (!isOneOf(typer.typeOf(other), VinylC, CarbonylC))
                continue;
            const TypePattern* row = bestContextRule(typer, st5, other);
            const bool isAmide = nitrogen.name() == "NC=O" || nitrogen.name() == "NC=S";
            // Keeps a nitrogen between a carbonyl and a vinyl carbon an amide: if st5 gives an
            // EnamineN row for the vinyl side, a nitrogen named NC=O or NC=S refuses it.
            if (row && !(isAmide && row->type == EnamineN))
                nitrogen.offer(row);
        }

    if (isOneOf(nitrogen.type(), AmineN, AmideN, EnamineN) &&
        std::ranges::any_of(nitrogen.singles(), [&](int other) { return isAzoNitrogen(typer, other); }))
        nitrogen.offer(&NNeN);
}

/// The neighbour that makes the nitrogen part of an amidinium group. A carbocation has no type yet.
std::optional<int> cationicNeighbour(const Typer& typer, const AtomSignature& nitrogen)
{
    const auto isCation = [&](int atom) { return isOneOf(typer.typeOf(atom), AmidiniumC, ImidazoliumC); };
    // Bonds are tried as double, single, then the first two aromatic ones, and the first hit is
    // used.
    if (!nitrogen.doubles().empty() && isCation(nitrogen.doubles()[0]))
        return nitrogen.doubles()[0];
    if (const auto carbon = firstOfType(typer, nitrogen.singles(), AmidiniumC, ImidazoliumC))
        return carbon;
    for (int k = 0; k < std::min(nitrogen.aromatics().size(), 2); ++k)
        if (isCation(nitrogen.aromatics()[k]))
            return nitrogen.aromatics()[k];
    // An untyped neighbour is the last resort, so a carbon already typed as a cation is preferred
    // to it.
    return nitrogen.singles().size() == 3 ? firstOfType(typer, nitrogen.singles(), 0) : std::nullopt;
}

/// A two-coordinate nitrogen on sulfur.
void refineSulfoximine(const Typer& typer, AtomSignature& nitrogen)
{
    const NeighbourList &singles = nitrogen.singles(), &doubles = nitrogen.doubles();
    // An ImineN needs exactly one single and one double bond to go on. If its two sulfurs are not
    // this pair, it still reaches the sulfoximine test below, where an AnionicN starts.
    if (nitrogen.type() == ImineN) {
        if (singles.size() != 1 || doubles.size() != 1)
            return;
        if (typer.typeOf(singles[0]) == SulfoneS && typer.typeOf(doubles[0]) == SulfoxideS) {
            nitrogen.matched = &sulfinylSulfonamideN;
            return;
        }
    }
    const auto isSulfoximine = [&](int atom) {
        // The type alone is not enough, as the pair above has a SulfoneS too; the name must also
        // be SNO.
        return typer.typeOf(atom) == SulfoneS && typer.atoms[atom].name() == "SNO";
    };
    if ((!singles.empty() && isSulfoximine(singles[0])) ||
        (singles.size() == 2 && isSulfoximine(singles[1])) ||
        (doubles.size() == 1 && isSulfoximine(doubles[0])))
        nitrogen.matched = &sulfoximineN;
}

void refineNitrogen(const Typer& typer, AtomSignature& nitrogen)
{
    // Comes first so that the branches below test the name and type as refineAmine leaves them.
    if (nitrogen.singles().size() == 3)
        refineAmine(typer, nitrogen);

    // The name settles the branch: without an AcetyleneC neighbour the nitrogen stays as it is,
    // and the other branches are not tried.
    if (nitrogen.name().startsWith("NC%C")) {
        if (const auto carbon = firstOfType(typer, nitrogen.singles(), AcetyleneC))
            nitrogen.offer(bestContextRule(typer, st6, *carbon));
    } else if (isOneOf(nitrogen.type(), AmideN, PyrroleN, EnamineN, IminiumN, AmidiniumN)) {
        if (const auto carbon = cationicNeighbour(typer, nitrogen))
            nitrogen.offer(bestContextRule(typer, st7, *carbon));
    } else if (isOneOf(nitrogen.type(), ImineN, AnionicN)) {
        refineSulfoximine(typer, nitrogen);
    }
}

int coordinationClassOf(const Typer& typer, int index)
{
    const AtomSignature& atom = typer.atoms[index];
    const std::string_view hint = typer.input.hints.hintText(index);
    if (atom.element == C && atom.singles().size() == 3) {
        // "+0" has to be tested before the plain '+', which would match it too and make the carbon
        // trigonal.
        if (hint.starts_with('-') || hint.starts_with("+0"))
            return coordination::tetrahedral;
        if (hint.starts_with('+'))
            return coordination::trigonal;
    }
    // A class named in the hint goes before the one that the geometry suggests.
    const int hinted = hintedClass(hint).value_or(coordination::none);
    return hinted != coordination::none ? hinted : typer.geometricClass(index);
}

/// The hint for a new X type: the class that the user names, else the size of the atom's smallest ring.
int ringCode(const Typer& typer, int atom)
{
    constexpr int largestCode = 9;
    const int hinted = hintedClass(typer.input.hints.hintText(atom)).value_or(coordination::none);
    // Returned negative so that it cannot be taken for a ring size: a class of 3 gives -3, while a
    // six-membered ring gives 6, a ring of twelve 9 and no ring 0.
    if (hinted != coordination::none && hinted <= coordination::undefined)
        return -hinted;
    const RingDS& found = typer.result.rings;
    const AtomRings& rings = found.ringsOfAtom[atom];
    return rings.empty() ? 0 : std::min(found.rings[*rings.begin()].size(), largestCode);
}

} // namespace

std::optional<int> hintedClass(std::string_view hint)
{
    // The length test comes first because the others read hint[0] and hint[1]. "x3" gives 3, while
    // "X" and "+1" name no class.
    const bool namesClass = hint.size() >= 2 && toUpper(hint[0]) == 'X' && isDigit(hint[1]);
    return namesClass ? leadingInt(hint.substr(1)) : std::nullopt;
}

Status reportUntypable(const Typer& typer, int atom, Status status)
{
    ZQ_printf("  Unable to type atom %s (%d): no MMFF94 type fits it and no X type is left for it\n",
              typer.label(atom), atom + 1);
    return status;
}

// For an atom with one neighbour this is that neighbour; with more, single bonds go before
// aromatic and double ones. An atom with none of these bonds has no centre.
std::optional<int> centreOf(const AtomSignature& terminal)
{
    for (BondKind kind : {BondKind::Single, BondKind::Aromatic, BondKind::Double})
        if (!terminal.groups[kind].empty())
            return terminal.groups[kind][0];
    return std::nullopt;
}

// One pass in index order that changes types in place, so an atom sees the refined types of
// lower-numbered neighbours but mostly the earlier ones of those still to come. A carbon named
// CO2M does not reach typeAmidinium, as its branch comes first.
void applyContextRules(Typer& typer)
{
    for (int index = 0; index < typer.atomCount(); ++index) {
        AtomSignature& atom = typer.atoms[index];
        if (atom.element == O)
            refineOxygen(typer, atom);
        else if (atom.element == C && atom.name().startsWith("CO2M"))
            typeCarboxylateOxygens(typer, index);
        else if (atom.element == C && atom.bondCount == 3)
            typeAmidinium(typer, index);
        else if (atom.element == N && atom.matched)
            refineNitrogen(typer, atom);
    }
}

namespace {

/// When each atom's type last changed, and when each atom was last looked up, counted in look-ups.
class OpenSectionClock {
public:
    explicit OpenSectionClock(int atomCount) : times_(static_cast<std::size_t>(atomCount)) {}

    /// Whether a look-up for the atom would find what the last one found: a rule reads the types of the
    /// atom and of its neighbours and ligand points, and nothing else that changes. Offered again, that
    /// rule would leave the atom as it is.
    bool answersAgain(const AtomSignature& atom, int index) const
    {
        const int looked = times_[static_cast<std::size_t>(index)].looked;
        const auto before = [&](int other) {
            // Strictly less, so an atom whose own last look-up changed it is asked again, both
            // numbers then being, say, 5. A neighbour changed at 7 also calls for a new look-up,
            // one changed at 3 does not.
            return times_[static_cast<std::size_t>(other)].changed < looked;
        };
        if (looked == never || !before(index) || !std::ranges::all_of(atom.ligands, before))
            return false;
        return std::ranges::all_of(
            atom.groups, [&](const NeighbourList& group) { return std::ranges::all_of(group, before); });
    }

    // Type changes during the passes have to go through here, since the clock learns of no others
    // and would call an outdated answer current.
    void lookUp(AtomSignature& atom, int index, const TypePattern* row)
    {
        // Read before the offer, which may replace the row. A different row with the same type
        // does not count as a change, because rules read types.
        const int was = atom.type();
        atom.offer(row);
        Times& times = times_[static_cast<std::size_t>(index)];
        times.looked = now_;
        if (atom.type() != was)
            times.changed = now_;
        ++now_;
    }

private:
    static constexpr int never = -1;
    struct Times {
        int changed = never, looked = never;
    };
    ScratchArray<Times, 256> times_;
    int now_ = 0;
};

} // namespace

void applyOpenSection(Typer& typer, const MmffRules& rules)
{
    // The second pass lets rules see the types that the first gave to later atoms. An atom whose own type
    // and whose neighbours' types have not changed since it was looked up would find the same rule again.
    OpenSectionClock clock(typer.atomCount());
    for (int pass = 0; pass < 2; ++pass)
        for (int index = 0; index < typer.atomCount(); ++index) {
            AtomSignature& atom = typer.atoms[index];
            if (atom.isTerminalHydrogen() && atom.ligands.empty())
                continue;
            // Settled before the look-up and only while it is none, so a class found in the first
            // pass is kept in the second.
            if (!atom.matched && atom.coordClass == coordination::none)
                atom.coordClass = coordinationClassOf(typer, index);
            if (!clock.answersAgain(atom, index))
                clock.lookUp(atom, index, typer.bestOpenRule(rules.genTypeMap, index));
        }
}

Status giveHeavyAtomsXTypes(Typer& typer)
{
    const TypingOptions& options = typer.options;
    for (int atom = 0; atom < typer.atomCount(); ++atom) {
        if (typer.atoms[atom].matched || typer.atoms[atom].isTerminalHydrogen())
            continue;
        // The first failure ends the loop, and atoms before it keep the X types they were given.
        if (const Status status = typer.giveXType(atom, ringCode(typer, atom)); failed(status))
            return reportUntypable(typer, atom, status);
        // Without extensions the X type ends the run, which must say which atom was to blame.
        if (options.verbose() || !options.extension)
            ZQ_printf("  Unknown atom type %s (%d).  Using X-type\n", typer.label(atom), atom + 1);
    }
    return Status::Ok;
}

} // namespace zq::mmff
