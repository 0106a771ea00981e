/*
 * Takes a molecule from its drawn bonds to MMFF types and formal charges. One Typer carries the
 * working state, and the stages change it in turn: bonds are completed, heavy atoms typed, then
 * hydrogens, then hints applied and charges assigned. Each stage builds on what earlier ones left
 * there, so their order matters. A stage that fails ends the run, and its status goes back to the
 * caller. The outer entry point then copies the charges and the line notation from the record to
 * the molecule's properties.
 */
#include "mechanics3/typing/mmff_typer.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/line_notation.hpp"
#include "mechanics3/typing/mmff_phases.hpp"
#include "mechanics3/typing/rings.hpp"
#include "mechanics3/typing/rule_dumps.hpp"

#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>
#include <zqmin/runtime/system.h>

#include <utility>

namespace zq {
namespace {

bool formsBridgedBonds(int z)
{
    return z == element::B || isMetal(z);
}

Status completeBonds(Typer& typer, std::vector<LigandPoint>& ligandPoints)
{
    // The bridged bonds are not tried if the signatures fail, and either failure is reported as
    // TypingFailed. The eta bonds below pass on a status of their own.
    if (failed(typer.buildSignatures()) || failed(typer.addBridgedBonds(formsBridgedBonds)))
        return Status::TypingFailed;
    return typer.addEtaBonds(ligandPoints);
}

void findRings(Typer& typer)
{
    const bool timed = typer.options.reportsRings();
    const double start = timed ? cputime_() : 0;
    typer.result.rings = buildRingDS(typer.input, typer.bonds);
    if (timed)
        ZQ_printf(" found %d rings in buildRingDS, %8.3f s\n",
                  static_cast<int>(typer.result.rings.rings.size()), cputime_() - start);
}

Status checkFragments(const Typer& typer)
{
    // Reads the fragment count from the ring data, so findRings must have run. A single fragment
    // passes under any policy, and `Warn` prints its message but still lets the run go on.
    if (typer.options.fragments == FragmentPolicy::Accept || typer.result.rings.fragmentCount < 2)
        return Status::Ok;
    ZQ_printf("\n");
    if (typer.options.fragments == FragmentPolicy::Warn) {
        ZQ_printf(" Multiple Fragments, search expected to be ineffecient\n");
        return Status::Ok;
    }
    ZQ_printf(" Multiple Fragments.  CONFORMER search aborted\n");
    ZQ_printf("   (to ignore use the keyeword IGNORE_WARNINGS)\n\n");
    return searchOfFragmentsRefused;
}

Status typeHeavyAtoms(Typer& typer, const MmffRules& rules)
{
    typer.applyElementRules(rules.genTypeMap);
    typer.typeDummyAtoms();
    mmff::applyContextRules(typer);
    mmff::applyOpenSection(typer, rules);
    // The rings are built from the bonds as they stand now, so a stage that adds bonds belongs
    // before this call.
    findRings(typer);
    if (const Status status = checkFragments(typer); failed(status))
        return status;
    if (const Status status = mmff::giveHeavyAtomsXTypes(typer); failed(status))
        return status;
    mmff::perceiveAromaticity(typer, rules);
    mmff::applyPostAromaticRules(typer);
    return Status::Ok;
}

/// The atom's first neighbour other than `from` by a single, double or triple bond; else the atom itself.
int stepFrom(const Typer& typer, int atom, int from)
{
    for (BondKind kind : {BondKind::Single, BondKind::Double, BondKind::Triple})
        for (int next : typer.atoms[atom].groups[kind])
            if (next != from)
                return next;
    return atom;
}

/// Where the line notation begins: a little way in from the end of the backbone, and not on a terminal atom.
int notationRoot(const Typer& typer, int atom)
{
    constexpr int maxChainSteps = 2;
    int previous = atom;
    // The next atom is found while `previous` still holds the old value, which keeps the walk from
    // turning back. On the first call both are the same atom, so no neighbour is excluded.
    const auto advance = [&] { previous = std::exchange(atom, stepFrom(typer, atom, previous)); };
    if (typer.atoms[atom].bondCount == 1)
        advance();
    for (int step = 0; step < maxChainSteps && typer.atoms[atom].bondCount == 2; ++step)
        advance();
    // In a chain of four heavy atoms without hydrogens, the walk goes from the first to the
    // second, takes two steps to the fourth, finds it terminal and returns the third.
    return typer.atoms[atom].bondCount == 1 ? stepFrom(typer, atom, atom) : atom;
}

void writeLineNotation(Typer& typer)
{
    constexpr int largeMolecule = 100, highestLevel = 7;
    const TypingOptions& options = typer.options;
    // Nothing is written unless the run is verbose, and a molecule of 100 atoms or more needs
    // message level 7 as well.
    if (!options.verbose() || (typer.atomCount() >= largeMolecule && options.messageLevel < highestLevel))
        return;
    AtomTyping& result = typer.result;
    for (const Fragment& fragment : result.rings.fragments) {
        const int root = notationRoot(typer, result.rings.atomOrder[fragment.first]);
        result.lineNotation = lineNotation(typer.atoms, result.aProps, root);
        ZQ_printf(" SMILE(ko) code      : %s\n", result.lineNotation.c_str());
    }
}

} // namespace

Status xtomerck_(const TypingInput& input, const MmffRules& rules, const TypeTable& aProps, _MMFFprops& ff)
{
    Typer typer(input, aProps, ff);
    if (input.options.dumps()) {
        ZQ_printf("Dumping MMFF Rules\n");
        dumpTypes(rules, aProps);
    }
    if (const Status status = completeBonds(typer, ff.terms.ligandPoints); failed(status))
        return status;
    if (const Status status = typeHeavyAtoms(typer, rules); failed(status))
        return status;
    mmff::typeHydrogens(typer, rules);

    // Filled by applyHints and read again by assignFormalCharges, so it has to outlive the two
    // steps between them.
    std::vector<mmff::ChargeHint> chargeHints;
    if (const Status status = mmff::applyHints(typer, rules, chargeHints); failed(status))
        return status;
    mmff::delocaliseEquatorialBonds(typer);
    mmff::cutIonicBonds(typer);
    mmff::assignFormalCharges(typer, chargeHints);
    typer.storeTypes();

    if (input.options.lineNotation)
        writeLineNotation(typer);
    if (input.options.dumps())
        dumpXtypes(typer.xTypeMap, ff.aProps);
    return Status::Ok;
}

Status typeForMmff(MmMolecule& molecule, const MmffRules& rules, const TypeTable& aProps, _MMFFprops& ff)
{
    if (const Status status = xtomerck_(typingInput(molecule), rules, aProps, ff); failed(status))
        return status;
    storePerAtom(molecule.propDict, "MM_KFORMAL_CHARGE", ff.kekuleCharges);
    // The text stays empty if no notation was asked for or the run was too quiet to write one; the
    // property is then not set.
    if (!ff.lineNotation.empty())
        storeText(molecule.propDict, "SMILE_KO", ff.lineNotation);
    return Status::Ok;
}

} // namespace zq
