/*
 * Builds the typer's input from the host's molecule. Coordinates, bonds, hints and labels are only
 * referred to, so their storage must stay in place, while charge and options are copied at the
 * time of the call.
 */
#include "mechanics3/typing/typing_input.hpp"

#include <zqmin/records/molecule.hpp>

namespace zq {
namespace {

FragmentPolicy fragmentPolicy(const MmMolecule& m)
{
    // All three conditions must hold before several fragments matter; the flag to ignore warnings
    // then turns refusal into a warning.
    const bool wantsOneFragment = m.search.searchRequested && m.runFlags3.has(RunFlag3::SparseByLimit) &&
                                  m.search.saveInPropArc == saved_conformers::withoutHeavyAtomHydrogens;
    if (!wantsOneFragment)
        return FragmentPolicy::Accept;
    return m.runFlags2.has(RunFlag2::IgnoreWarnings) ? FragmentPolicy::Warn : FragmentPolicy::Refuse;
}

TypingOptions typingOptions(const MmMolecule& m)
{
    // From print level 3 on, the ring level follows it: 3 gives 1 and 4 gives 2. Below that, the
    // print slot for rings decides.
    return {
        .planarityTolerance = m.jobOpts.aromOopSum,
        .maxRingSize = m.jobOpts.maxRingSize,
        .extension = m.runFlags.has(RunFlag::Extend),
        .solvated = m.runFlags2.solvent() != Solvent::None,
        .lineNotation = m.runFlags.has(RunFlag::Smirc),
        .fragments = fragmentPolicy(m),
        .messageLevel = m.messageLevel(),
        .printLevel = m.printLevel,
        .debugTyping = m.printSlots.has(PrintTopic::Charges),
        .ringPrintLevel = m.printLevel >= 3 ? m.printLevel - 2 : m.printSlots.level(PrintTopic::Rings),
    };
}

} // namespace

TypingInput typingInput(const MmMolecule& molecule)
{
    return {.elements = molecule.atomicNumbers,
            .xyz = molecule.xyz,
            .bonds = molecule.bondTable,
            .charge = molecule.charge,
            .hints = molecule,
            .labels = molecule.labels,
            .options = typingOptions(molecule)};
}

} // namespace zq
