/*
 * Assigns SYBYL types by running a fixed rule table over the atoms and then settling what the
 * table cannot decide. Rules that look at bonds come first and leave three-bonded nitrogens with a
 * placeholder; a second pass replaces it after a look at the neighbours, which by then have their
 * own types. Dummy atoms and atoms without a rule are dealt with next, and the result is stored
 * last. Throughout, an atom's state is a pointer to its matched rule, so every rule used must
 * outlive the typer.
 */
#include "mechanics3/typing/sybyl_typer.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/rule_dumps.hpp"
#include "mechanics3/typing/sybyl_types.hpp"

#include <algorithm>

namespace zq {
namespace {

using namespace element;
using Rule = TypePattern;

/// Stands for an amine until its neighbours have been looked at.
constexpr TypeName undecidedAmine = "N.3_";

// RuleTable depends on this order: a marker closes the rows of each element, and whatever follows
// END3 is the open section. Parts 2 and 3 are empty, because no rule here reads the types of
// neighbours. Phosphorus has its rule in the open section, so its section in part 1 is empty.
constexpr Rule genSybTypeMap[] = {
    Rule{"****", 0, anyElement, 0},
    Rule{"C.3 ", sybyl::C3, C, 4}.singles(4),
    Rule{"C.2 ", sybyl::C2, C, 3}.singles(2).doubles(1),
    Rule{"C.ar", sybyl::Car, C, 3}.singles(1).aromatics(2),
    Rule{"C.ar", sybyl::Car, C, 3}.aromatics(3),
    Rule{"C.1 ", sybyl::C1, C, 2}.singles(1).aromatics(1),
    Rule{"C.1 ", sybyl::C1, C, 2}.singles(1).quadruples(1),
    Rule{"C.1 ", sybyl::C1, C, 2}.singles(1).triples(1),
    Rule{"... ", 0, marker::endOfList},
    Rule{"O.3 ", sybyl::O3, O, 2}.singles(2),
    Rule{"O.2 ", sybyl::O2, O, 1}.singles(1),
    Rule{"O.2 ", sybyl::O2, O, 1}.doubles(1),
    Rule{"O.2 ", sybyl::O2, O, 1}.aromatics(1),
    Rule{"... ", 0, marker::endOfList},
    Rule{"N.4 ", sybyl::N4, N, 4}.singles(4),
    Rule{undecidedAmine, sybyl::Npl3, N, 3}.singles(3),
    Rule{"N.pl3", sybyl::Npl3, N, 3}.singles(1).aromatics(2),
    Rule{"N.pl3", sybyl::Npl3, N, 3}.aromatics(3),
    Rule{"N.ar", sybyl::Nar, N, 2}.aromatics(2),
    Rule{"N.ar", sybyl::Nar, N, 2}.singles(1).aromatics(1),
    Rule{"N.2 ", sybyl::N2, N, 2}.singles(1).doubles(1),
    Rule{"N.1 ", sybyl::N1, N, 1}.triples(1),
    Rule{"... ", 0, marker::endOfList},
    Rule{"S.O2", sybyl::SO2, S, 4}.singles(2).doubles(2, {O}),
    Rule{"S.O ", sybyl::SO, S, 3}.singles(2).doubles(1, {O}),
    Rule{"S.3 ", sybyl::S3, S, 2}.singles(2),
    Rule{"S.2 ", sybyl::S2, S, 1}.doubles(1),
    Rule{"... ", 0, marker::endOfList},
    Rule{"F   ", sybyl::F, F, 1}.singles(1),
    Rule{"Cl  ", sybyl::Cl, Cl, 1}.singles(1),
    Rule{"Br  ", sybyl::Br, Br, 1}.singles(1),
    Rule{"I   ", sybyl::I, I, 1}.singles(1),
    Rule{"... ", 0, marker::endOfList},
    Rule{"END1", 0, marker::endOfPart1},
    Rule{"END2", 0, marker::endOfPart2},
    Rule{"END3", 0, marker::endOfPart3},
    Rule{"H   ", sybyl::H, H, 1}.singles(1),
    Rule{"Li  ", sybyl::Li, Li, 1}.singles(1),
    Rule{"Na  ", sybyl::Na, Na, 1}.singles(1),
    Rule{"Al  ", sybyl::Al, Al, 4}.singles(4),
    Rule{"Si  ", sybyl::Si, Si, 4}.singles(4),
    Rule{"P.3 ", sybyl::P3, P, 3}.singles(3),
    Rule{"K   ", sybyl::K, K, 1}.singles(1),
    Rule{"Ca  ", sybyl::Ca, Ca, 2}.singles(2),
};

// The three outcomes for the placeholder. They have static storage because atoms keep their
// addresses.
constexpr Rule N3Map = Rule{"N.3 ", sybyl::N3, N, 3}.singles(3);
constexpr Rule NplMap = Rule{"N.pl3", sybyl::Npl3, N, 3}.singles(3);
constexpr Rule AmideMap = Rule{"N.am", sybyl::Nam, N, 3}.singles(3);

// A dummy atom gets no X type: a rule made from one would ask for no element, and so fit real atoms too.
constexpr Rule ligandPointMap{"Lig_", sybyl::ligandPoint};

// Amide comes before conjugation, since a carbonyl carbon passes both tests. A nitrogen next to
// C=O becomes N.am, one next to a C=C carbon N.pl3, and one with three saturated neighbours N.3.
// Neither test depends on the type of a nitrogen, so the order in which nitrogens are settled does
// not matter.
const Rule& amineRule(const Typer& typer, const AtomSignature& nitrogen)
{
    const auto isCarbonyl = [&](int atom) {
        const AtomSignature& carbon = typer.atoms[atom];
        // The type test must come first: the C.2 rule asks for exactly one double bond, which
        // guarantees that doubles()[0] exists.
        return carbon.type() == sybyl::C2 && typer.atoms[carbon.doubles()[0]].element == O;
    };
    const auto isConjugating = [&](int atom) {
        // Any element counts here, not just carbon, and so does a C=S carbon, which is no carbonyl
        // above.
        return !typer.atoms[atom].doubles().empty() || !typer.atoms[atom].aromatics().empty();
    };
    if (std::ranges::any_of(nitrogen.singles(), isCarbonyl))
        return AmideMap;
    return std::ranges::any_of(nitrogen.singles(), isConjugating) ? NplMap : N3Map;
}

} // namespace

Status applyPlainRules(Typer& typer, const RuleTable& rules, const char* title)
{
    if (typer.options.dumps()) {
        int number = 0;
        ZQ_printf("%sGeneric:\n", title);
        listRules(rules.rows(), number);
        ZQ_printf("\n");
    }
    // The rules below match against signatures, so these must exist first. A failure is passed on
    // before any rule is applied.
    if (const Status status = typer.buildSignatures(); failed(status))
        return status;
    typer.applyElementRules(rules);
    for (int atom = 0; atom < typer.atomCount(); ++atom)
        typer.atoms[atom].offer(typer.bestOpenRule(rules, atom));
    return Status::Ok;
}

Status typeRemainingAtoms(Typer& typer)
{
    for (int atom = 0; atom < typer.atomCount(); ++atom) {
        AtomSignature& signature = typer.atoms[atom];
        // This overrides whatever rule a dummy atom may have matched, and also keeps it from
        // getting an X type below.
        if (signature.element == dummy)
            signature.matched = &ligandPointMap;
        if (signature.matched)
            continue;
        // The message counts atoms from 1, while the code counts them from 0.
        if (typer.options.printLevel >= 3)
            ZQ_printf("  Unknown atom type %s (%d).  Using X-type\n", typer.label(atom), atom + 1);
        if (const Status status = typer.giveXType(atom, typer.input.hints.hintCodes[atom]); failed(status))
            return status;
    }
    return Status::Ok;
}

Status mmxtosybyl_(const TypingInput& input, AtomTyping& typing)
{
    // Built on the first call and shared by all later ones. It also keeps the matched rules alive
    // after the call.
    static const RuleTable rules(genSybTypeMap);
    Typer typer(input, {}, typing);
    if (failed(applyPlainRules(typer, rules, "Dumping Sybyl Rules\n\n Rules used in typing Sybyl atoms:\n")))
        return Status::TypingFailed;
    // The placeholder is recognised by its name, because its type number, Npl3, is also that of
    // genuine N.pl3 rules. This has to wait until all atoms have been through the table, as
    // amineRule() asks for the types of carbons.
    for (AtomSignature& atom : typer.atoms)
        if (atom.name() == undecidedAmine)
            atom.matched = &amineRule(typer, atom);
    if (failed(typeRemainingAtoms(typer)))
        return Status::TypingFailed;
    typer.storeTypes();
    return Status::Ok;
}

} // namespace zq
