/*
 * Labels the atoms of carboxylate and nitro groups and counts flexible bonds. The rule table gives
 * plain types first; centres recognised as COO- or NOO then pass new types to themselves and their
 * two end oxygens. Rings, bond types and carbon types feed the count, and the labels are read
 * last. The order matters, because delocalise looks for the end oxygen type that the rules assign
 * and then replaces it.
 */
#include "mechanics3/typing/mm4_pretyper.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/ring_queries.hpp"
#include "mechanics3/typing/rings.hpp"
#include "mechanics3/typing/sybyl_typer.hpp"

#include <algorithm>

namespace zq {
namespace {

using namespace element;
using Rule = TypePattern;

constexpr int saturatedCarbon = 1, carboxylateCarbon = 9, terminalOxygen = 11, nitroNitrogen = 29;
constexpr int endO = ofType(terminalOxygen);

constexpr Rule genMM4xTypeMap[] = {
    Rule{"****", 0, anyElement, 0},
    Rule{"C.4", saturatedCarbon, C, 4}.singles(4),
    Rule{"CMe", 2, C, 4}.singles(4, {4, H, H, H}),
    Rule{"C.3", 3, C, 3}.singles(2).doubles(1),
    Rule{"C.3", 3, C, 3}.singles(1).aromatics(2),
    Rule{"C.3", 3, C, 3}.aromatics(3),
    Rule{"...", 0, marker::endOfList},
    Rule{"O.2", 10, O, 2}.singles(2),
    Rule{"O.1", terminalOxygen, O, 1}.singles(1),
    Rule{"O.1", terminalOxygen, O, 1}.doubles(1),
    Rule{"O.1", terminalOxygen, O, 1}.aromatics(1),
    Rule{"...", 0, marker::endOfList},
    Rule{"N.4", 20, N, 4}.singles(4),
    Rule{"N.3", 21, N, 3}.singles(3),
    Rule{"N.2", 22, N, 2}.singles(1).doubles(1),
    Rule{"N.1", 23, N, 1}.triples(1),
    Rule{"...", 0, marker::endOfList},
    Rule{"S4", 30, S, 4}.singles(2).doubles(2),
    Rule{"S4", 30, S, 4}.singles(4),
    Rule{"S3", 31, S, 3}.singles(2).doubles(1),
    Rule{"S3", 31, S, 3}.singles(1).doubles(2),
    Rule{"S3", 31, S, 3}.singles(3),
    Rule{"...", 0, marker::endOfList},
    Rule{"F", 41, F, 1}.singles(1),
    Rule{"Cl", 42, Cl, 1}.singles(1),
    Rule{"Br", 43, Br, 1}.singles(1),
    Rule{"I", 44, I, 1}.singles(1),
    Rule{"...", 0, marker::endOfList},
    Rule{"END1", 0, marker::endOfPart1},
    Rule{"COO-", carboxylateCarbon, C, 3}.singles(3, {endO, endO}),
    Rule{"COO-", carboxylateCarbon, C, 3}.singles(2, {endO}).doubles(1, {endO}),
    Rule{"COO-", carboxylateCarbon, C, 3}.singles(1).doubles(1, {endO, endO}),
    Rule{"COO-", carboxylateCarbon, C, 3}.singles(1).aromatics(1, {endO, endO}),
    Rule{"...", 0, marker::endOfList},
    Rule{"NOO", nitroNitrogen, N, 3}.singles(3, {endO, endO}),
    Rule{"NOO", nitroNitrogen, N, 3}.singles(2, {endO}).doubles(1, {endO}),
    Rule{"NOO", nitroNitrogen, N, 3}.singles(1).doubles(2, {endO, endO}),
    Rule{"NOO", nitroNitrogen, N, 3}.singles(1).aromatics(2, {endO, endO}),
    Rule{"...", 0, marker::endOfList},
    Rule{"END2", 0, marker::endOfPart2},
    Rule{"END3", 0, marker::endOfPart3},
    Rule{"H", 50, H, 1}.singles(1),
};

// These live at namespace scope because atoms keep pointers to them. Both oxygens are type 12 and
// differ in name alone, so a group shows "O-" once.
constexpr Rule CDeloc{"C+", 8}, NDelocPlus{"N+", 28}, ODelocNeg{"O-", 12}, ODelocNeut{"O", 12};

/// The types whose names become labels.
bool keepAtomMaping(int type)
{
    // ODelocNeut passes as well, since it shares type 12 with ODelocNeg.
    return isOneOf(type, NDelocPlus.type, CDeloc.type, ODelocNeg.type);
}

/// Carbonate and nitrate, with three such oxygens, are left alone.
void delocalise(Typer& typer, AtomSignature& centre)
{
    // Single bonds are searched first: in a group drawn with one single and one double bond, the
    // single-bonded oxygen becomes "O-" and the other "O".
    NeighbourList oxygens;
    for (BondKind kind : {BondKind::Single, BondKind::Double, BondKind::Aromatic})
        for (int atom : centre.groups[kind])
            if (typer.typeOf(atom) == terminalOxygen)
                oxygens.add(atom);
    if (oxygens.size() != 2)
        return;
    centre.matched = centre.element == C ? &CDeloc : &NDelocPlus;
    typer.atoms[oxygens[0]].matched = &ODelocNeg;
    typer.atoms[oxygens[1]].matched = &ODelocNeut;
}

RingDS findRings(const Typer& typer)
{
    constexpr int largestRing = 8;
    const bool verbose = typer.options.verbose();
    RingDS rings = find_rings(typer.input.elements, typer.bonds, largestRing,
                              verbose ? AtomOrder::Backbone : AtomOrder::None);
    if (verbose)
        ZQ_printf("\nFound %d rings and %d fragments.\n", static_cast<int>(rings.rings.size()),
                  rings.fragmentCount);
    return rings;
}

/// Links other than single bonds between saturated carbons, outside the small rings.
int countOpenLinks(const Typer& typer, const RingDS& rings)
{
    int count = 0;
    for (int a = 0; a < typer.atomCount(); ++a)
        for (const auto [b, type] : typer.bonds.neighbours(a)) {
            // A bond is listed from both of its ends, and b < a drops the second look, so a bond
            // 2-5 is judged once, from atom 2.
            if (b < a || type == BondType::Single || typer.typeOf(a) != saturatedCarbon ||
                typer.typeOf(b) != saturatedCarbon)
                continue;
            const PathRings path = ringsOfPath(rings, {a, b});
            count += path.count <= 1 && std::max({path.ring3, path.ring4, path.ring5, path.ring6}) == noRing;
        }
    return count;
}

/// Closing a ring fixes three of its torsions; so does each bond that is not a free C-C single bond fix one.
int flexibleBondsOf(const Ring& ring, const Typer& typer, const RingDS& rings)
{
    // A bond that meets several of the conditions below still costs one, because they join into a
    // single bool. Cyclohexane gives 6 - 3 = 3, cyclohexene 2 and tetrahydrofuran 5 - 3 - 2 = 0;
    // benzene with aromatic bonds gives 3 - 6 and is held at 0. A bond shared with a smaller ring
    // is taken off the larger ring's count only.
    int count = ring.size() - 3;
    for (int position = 0; position < ring.size(); ++position) {
        const int a = ring.atoms[position], b = ring.atoms[(position + 1) % ring.size()];
        const int smallest = ringsOfPath(rings, {a, b}).smallestSize;
        count -= (smallest > 0 && smallest < ring.size()) || typer.bonds.type(a, b) != BondType::Single ||
                 typer.atoms[a].element != C || typer.atoms[b].element != C;
    }
    return std::max(count, 0);
}

} // namespace

Status pretypeForMm4(const TypingInput& input, Mm4Pretyping& result)
{
    // Built once, on the first call, and shared by later ones.
    static const RuleTable rules(genMM4xTypeMap);
    AtomTyping typing;
    Typer typer(input, {}, typing);
    if (failed(
            applyPlainRules(typer, rules, "Dumping X->preMM4 Rules\n\n Rules used in typing XX4 atoms:\n")))
        return Status::TypingFailed;
    // Only the `matched` pointers change here, not the list of atoms, so delocalise may rewrite
    // neighbours while the loop runs.
    for (AtomSignature& atom : typer.atoms)
        if (isOneOf(atom.type(), carboxylateCarbon, nitroNitrogen))
            delocalise(typer, atom);

    const RingDS rings = findRings(typer);
    // Replaces the whole record, so labels from an earlier call are gone before new ones are
    // appended. A failed typing returns before this point and leaves `result` as it was.
    result = {.flexibleBondCount = countOpenLinks(typer, rings)};
    for (const Ring& ring : rings.rings)
        result.flexibleBondCount += flexibleBondsOf(ring, typer, rings);

    // X types give no labels, so it does not matter here if they run out.
    ignoreStatus(typeRemainingAtoms(typer), "X types give no labels");
    // Adds one label for each atom, empty or not, so that a label's position is the atom's index.
    for (const AtomSignature& atom : typer.atoms)
        result.labels.push_back(keepAtomMaping(atom.type()) ? atom.name() : TypeName());
    return Status::Ok;
}

} // namespace zq
