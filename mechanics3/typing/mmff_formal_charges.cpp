/*
 * Gives atoms a formal charge from their type and a second charge from their drawn bonds, then
 * settles both against the hints and the charge that the input states. The two arrays in
 * typer.result are filled first, and hints, retyped carbons and the final reconciliation then
 * overwrite them in that order. These steps share one FormalChargeGroups object, which names a
 * leader for an atom so that charges can be compared by group. A total that still differs from the
 * input is reported and does not stop the run.
 */
#include "mechanics3/typing/mmff_phases.hpp"

#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/scratch_array.hpp"
#include "mechanics3/typing/charge_groups.hpp"
#include "mechanics3/typing/kekule_charge.hpp"
#include "mechanics3/typing/mmff_tables.hpp"
#include "mechanics3/typing/mmff_type_charges.hpp"
#include "mechanics3/typing/mmff_types.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string_view>
#include <utility>

namespace zq::mmff {
namespace {

double totalCharge(const Typer& typer)
{
    // The 0.0 makes the sum run in double; with an int 0, two charges of -0.5 would each be cut
    // off and add up to 0.
    return std::accumulate(typer.result.formalCharges.begin(), typer.result.formalCharges.end(), 0.0);
}

void chargeAtoms(Typer& typer)
{
    AtomTyping& result = typer.result;
    result.formalCharges.resize(typer.atomCount());
    result.kekuleCharges.resize(typer.atomCount());
    for (int atom = 0; atom < typer.atomCount(); ++atom) {
        result.formalCharges[atom] = chargeOfType(typer, atom);
        // Hydrogens are passed over, so their entries stay as resize left them.
        if (const int z = typer.atoms[atom].element; z > H)
            result.kekuleCharges[atom] = kekuleCharge(z, countBonds(atom, typer.input.elements, typer.bonds));
    }
}

/// Some cations have no published type of their own and take that of a neutral group of the same shape: a
/// trivalent sulfonium that of a sulfoxide sulfur, a thiopyrylium sulfur that of a thioether, an R2N=O
/// cation that of an sp2 N-oxide. The parameter file's templates for them have these names, and the
/// positive charge that the drawing gives such an atom stands in for the one its type lacks, as a charge
/// hint would. The host's own hints come first.
constexpr std::string_view cationsOfNeutralTypes[] = {"S+", "N2OX+"};

// Takes the hints by value and returns them with the drawn ones appended. A sulfur that matched
// "S+", is typed 0 and is drawn with +1 gains the hint {atom, 1}, which applyChargeHints treats
// like one from the host.
std::vector<ChargeHint> withDrawnCationCharges(const Typer& typer, std::vector<ChargeHint> hints)
{
    for (int atom = 0; atom < typer.atomCount(); ++atom) {
        const TypePattern* row = typer.atoms[atom].matched;
        const double drawn = typer.result.kekuleCharges[atom];
        // Most atoms are drawn without a positive charge, and that is the cheapest test.
        if (drawn <= 0 || !row)
            continue;
        // A host hint blocks the drawn charge whatever its value, so even a hint of 0 counts.
        const bool hinted =
            std::ranges::any_of(hints, [atom](const ChargeHint& hint) { return hint.atom == atom; });
        if (std::ranges::find(cationsOfNeutralTypes, row->name.view()) != std::end(cationsOfNeutralTypes) &&
            fMatch3(typer.result.formalCharges[atom], 0) && !hinted)
            hints.push_back({atom, drawn});
    }
    return hints;
}

// Atoms without a hint get 0, and if two hints name one atom, the later one holds. A hint's atom
// must lie below atomCount, as it indexes the array directly.
std::vector<double> chargesByAtom(const std::vector<ChargeHint>& hints, int atomCount)
{
    std::vector<double> charges(atomCount);
    for (const auto [atom, charge] : hints)
        charges[atom] = charge;
    return charges;
}

void printChargeSources(const Typer& typer, const std::vector<ChargeHint>& hints)
{
    const std::vector<double> hinted = chargesByAtom(hints, typer.atomCount());
    for (int atom = 0; atom < typer.atomCount(); ++atom) {
        const double kekule = typer.result.kekuleCharges[atom];
        const TypeProps& props = typer.propsOf(atom);
        const bool isHinted = std::abs(hinted[atom]) >= 0.01;
        if (kekule == 0 && !isHinted && props.chrg == 0)
            continue;
        ZQ_printf("  Natural 'formal' charge : %5s %5s (%+6.3f kekule)", typer.label(atom),
                  fraction(kekule).c_str(), kekule);
        if (isHinted)
            ZQ_printf("   User-set Charge %+.1f", hinted[atom]);
        if (props.hasComputedCharge())
            ZQ_printf("   Default Charge ****");
        else if (props.chrg != 0)
            ZQ_printf("   Default Charge %+.1f", props.chrg);
        ZQ_printf("\n");
    }
}

// Tests a hint against the atom's own charge, then against its group's, and overrides the type
// only where both differ. The group test spares shared charges: with two grouped oxygens typed
// -0.5 each and one hint of -1, the atom differs but both sums are -1, so the even split stays.
void applyChargeHints(Typer& typer, FormalChargeGroups& groups, const std::vector<ChargeHint>& hints)
{
    const auto atoms = static_cast<std::size_t>(groups.atomCount());
    ScratchArray<double, 256> typedSums(atoms, leftUnset), hintedSums(atoms, leftUnset);
    // Both sums are taken before the loop, so the group test uses the charges as typed and not as
    // an earlier hint left them.
    groups.sums(typer.result.formalCharges, typedSums.all());
    groups.sums(chargesByAtom(hints, typer.atomCount()), hintedSums.all());
    for (const auto [atom, hinted] : hints) {
        double& charge = typer.result.formalCharges[atom];
        const int leader = groups.leader(atom);
        if (fMatch3(hinted, charge)) {
            if (typer.options.debugs(3))
                ZQ_printf(" Charge hints are not needed for atom '%s' (%d), charge already %f\n",
                          typer.label(atom), atom, charge);
        } else if (fMatch3(hintedSums[leader], typedSums[leader])) {
            if (typer.options.debugs(3))
                ZQ_printf(" Charge hints are not needed for atom '%s' (%d), group charge matches %f\n",
                          typer.label(atom), atom, typedSums[leader]);
        } else {
            if (typer.typeOf(atom) < FirstExtension) {
                if (typer.options.messageLevel > 0)
                    ZQ_printf("WARNING: Overriding default MMFF94 charges for atom '%s'(%d) %f -> %f\n",
                              typer.label(atom), atom, charge, hinted);
                groups.groupCharge(leader) += hinted;
            }
            charge = hinted;
        }
    }
}

/// Another reading of a carbon with three single bonds that moves the total charge towards `missing`.
const TypePattern* carbonReading(TypeName name, int missing)
{
    // With 1 missing a C- becomes CRad, with 2 or more CPlus. A C+ stays as it is at -1 and
    // changes only from -2 down.
    if (missing > 0 && name == "C-")
        return missing >= 2 ? &CPlus : &CRad;
    if (missing <= -2 && name == "C+")
        return &CMinus;
    return missing < 0 && name == "CBrad" ? &CRad : nullptr;
}

// Goes through the carbons in index order and stops once the total matches 0, so the
// lowest-numbered candidates change first.
void neutraliseByCarbons(Typer& typer, FormalChargeGroups& groups)
{
    double total = totalCharge(typer);
    // The cast drops any fraction: a total of -1.5 gives 1 missing, and one of -0.5 gives 0, for
    // which carbonReading finds nothing.
    int missing = -static_cast<int>(total);
    for (int index = 0; index < typer.atomCount() && !fMatch3(total, 0); ++index) {
        AtomSignature& atom = typer.atoms[index];
        const bool isHinted = typer.input.hints.hintCodes[index] < hint::forType(0);
        const TypePattern* row =
            atom.element == C && !isHinted ? carbonReading(atom.name(), missing) : nullptr;
        // A computed charge is not known from the type alone, so there is no telling how far such
        // a row would move the total.
        if (!row || typer.result.aProps[row->type].hasComputedCharge())
            continue;
        if (typer.options.printLevel >= 1)
            ZQ_printf(" Changing atom %4s to match global charge. '%s'->'%s' \n", typer.label(index),
                      atom.name().c_str(), row->name.c_str());
        // The new row must be in place before propsOf is asked, as the charge wanted is that of
        // the new type.
        atom.matched = row;
        const double charge = typer.propsOf(index).chrg;
        // exchange stores the new charge and hands back the old one. Going from -1 to 0 is a
        // change of +1, so a total of -1 becomes 0, missing drops from 1 to 0 and the loop ends.
        const double change = charge - std::exchange(typer.result.formalCharges[index], charge);
        groups.groupCharge(groups.leader(index)) += charge;
        total += change;
        missing -= static_cast<int>(change);
    }
}

void warnOfMismatch(double total, int wanted, int fragmentCount)
{
    if (fragmentCount == 1)
        ZQ_printf("Warning: global charge (%+.2f) does not match input file (%+d)!\n", total, wanted);
    else
        ZQ_printf(
            "Warning: global charge (%+.2f) on %d molecules/fragments does not match input file (%+d)!\n",
            total, fragmentCount, wanted);
}

/// Where a group's bonds suggest another charge than its types have, the types hold.
void reconcileKekuleCharges(AtomTyping& result, FormalChargeGroups& groups)
{
    if (result.kekuleCharges == result.formalCharges)
        return;
    const auto atoms = static_cast<std::size_t>(groups.atomCount());
    ScratchArray<double, 256> typed(atoms, leftUnset), drawn(atoms, leftUnset);
    // Summed before the loop overwrites kekuleCharges, so that the atoms of a group are compared
    // on the same two figures.
    groups.sums(result.formalCharges, typed.all());
    groups.sums(result.kekuleCharges, drawn.all());
    for (int atom = 0; atom < groups.atomCount(); ++atom) {
        const int leader = groups.leader(atom);
        // Drawn charges of +1 and -1 cancel in the sum, so a group typed neutral keeps them, while
        // a lone drawn +1 in such a group is set to 0.
        if (groups.leader(leader) == leader && !fMatch3(drawn[leader], typed[leader]))
            result.kekuleCharges[atom] = fMatch3(typed[leader], 0) ? 0 : groups.groupCharge(atom);
    }
}

void neutraliseForSolvent(Typer& typer)
{
    if (typer.options.messageLevel > 0)
        ZQ_printf("  System has net-charge.  Solvent method is neutralizing!\n");
    std::ranges::fill(typer.result.formalCharges, 0.0);
}

} // namespace

void assignFormalCharges(Typer& typer, const std::vector<ChargeHint>& hostHints)
{
    // Has to come first: the cation hints compare both arrays, and the groups are built from
    // typer.result.
    chargeAtoms(typer);
    const std::vector<ChargeHint> chargeHints = withDrawnCationCharges(typer, hostHints);
    FormalChargeGroups groups(typer.input.elements, typer.result);
    if (typer.options.debugs(4)) {
        printChargeSources(typer, chargeHints);
        groups.print(typer.input);
    }
    if (!chargeHints.empty())
        applyChargeHints(typer, groups, chargeHints);

    const int wanted = typer.input.charge, fragmentCount = typer.result.rings.fragmentCount;
    // With several fragments the total does not tell which of them is off, so carbons are retyped
    // only in a single one.
    if (wanted == 0 && fragmentCount == 1)
        neutraliseByCarbons(typer, groups);
    const double total = totalCharge(typer);
    if (!fMatch3(total, wanted))
        warnOfMismatch(total, wanted, fragmentCount);

    reconcileKekuleCharges(typer.result, groups);
    // Squaring drops the sign: a net charge of 1 either way gives 1 and is kept, one of 2 gives 4
    // and is cleared. The total is still valid here, since reconcileKekuleCharges changes only
    // kekuleCharges.
    if (typer.options.solvated && total * total > 3)
        neutraliseForSolvent(typer);
}

} // namespace zq::mmff
