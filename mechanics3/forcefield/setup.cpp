/*
 * Clears a force-field record, builds it for the molecule's force-field code and, after a typing
 * failure, may clear it again and try another field. `buildChosen` picks the entry point, and the
 * build functions then call one another down the chain, so that AMBER can end at the X rules by
 * way of MMFF94 and SYBYL. Before each such step `givesWay` decides whether it may be taken and
 * wipes what the failed attempt left. The attempts share one `FieldBuild` and may change the
 * molecule's `ffCode` as they go.
 */
#include "mechanics3/forcefield/setup.hpp"

#include "ZQUtils/utils/fixed_text.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/amber/amber.hpp"
#include "mechanics3/forcefield/charmm/charmm.hpp"
#include "mechanics3/forcefield/field_build.hpp"
#include "mechanics3/forcefield/generic/generic.hpp"
#include "mechanics3/forcefield/mmff/mmff.hpp"
#include "mechanics3/forcefield/overrides.hpp"
#include "mechanics3/forcefield/sketch/sketch.hpp"
#include "mechanics3/forcefield/sybyl/sybyl.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/keywords/settings.hpp"

#include <zqmin/runtime/exit.h>

#include <string>
#include <utility>

namespace zq {
namespace {

/// The codes up to here are set aside for the MM4 family.
constexpr ForceField lastMm4{138};

} // namespace

/// Its typing stays: the X rules start from SYBYL's.
void startAfresh(FieldBuild& build)
{
    _MMFFprops& ff = build.ff;
    emptyKeepingRoom(ff.terms);
    ff.cisTransTerms.clear();
    ff.torsionSamples.clear();
    ff.partialCharges.clear();
    emptyKeepingRoom(ff.vdw);
    ff.solvParams.clear();
    ff.polarisation = {};
    ff.pairs14().clear();
    ff.topology.extraPairs14.clear();
    ff.topology.angleShortPairs.clear();
    // The counts belong to the molecule, not to the record, so clearing the terms leaves them
    // standing; without this loop those of an abandoned attempt would carry over into the next.
    for (FFoverride& rule : build.mol.ffOverrides)
        rule.useCount = 0;
    build.nonStandard = false;
}

namespace {

/// Whether another force field is to be tried after `status`. If so, says so and clears the way for it.
bool givesWay(FieldBuild& build, Status status, const char* announcement)
{
    // Failures other than TypingFailed go straight back to the caller, whatever the Extend flag
    // says.
    if (status != Status::TypingFailed || !build.mol.runFlags.has(RunFlag::Extend))
        return false;
    printText(announcement);
    build.ff.runFlags.set(RunFlag::Extend);
    startAfresh(build);
    return true;
}

Status buildGeneric(FieldBuild& build)
{
    // This has to come after `givesWay`, since `startAfresh` resets the flag.
    build.nonStandard = true;
    return failed(fillX(build)) ? Status::TypingFailed : Status::Ok;
}

Status buildFromSybyl(FieldBuild& build)
{
    // The code is not changed again when the X rules take over, so it still says Sybyl then.
    build.mol.jobOpts.ffCode = ForceField::Sybyl;
    const Status status = fillSybyl(build);
    if (givesWay(build, status, "Fatal Error in determining Sybyl Atom types. Trying X\n"))
        return buildGeneric(build);
    return status;
}

Status buildFromMmff(FieldBuild& build)
{
    const Status status = fillMerck(build);
    // Outside interactive runs a typing failure ends here even if the Extend flag is set, so the
    // fallback below is reached only in interactive ones.
    if (status == Status::TypingFailed && !build.mol.runFlags.has(RunFlag::Interactive)) {
        const FixedText<256> why(build.failure);
        exitZQc(code(status), why.c_str());
        return status; // the exit returns in a host's process
    }
    if (givesWay(build, status, "Fatal Error in determining Merck Atom types. Trying Sybyl\n"))
        return buildFromSybyl(build);
    return status;
}

/// The MMFF94 family takes over the AMBER settings: AMBER99's variant bit makes it MMFF94s.
Status buildFromAmber(FieldBuild& build)
{
    const Status status = fillAmber(build);
    // The MMFF94 code goes in first because `forceFieldName` is given only the molecule and has to
    // name the next field, not the failed one. Unless the fallback is taken, the AMBER code is put
    // back below.
    const ForceField chosen = std::exchange(build.mol.jobOpts.ffCode, ForceField::Mmff);
    const std::string next = forceFieldName(build.mol);
    if (!givesWay(build, status,
                  ("Fatal Error in determining Merck Atom types. Trying " + next + "\n").c_str())) {
        build.mol.jobOpts.ffCode = chosen;
        return status;
    }
    return buildFromMmff(build);
}

Status buildFromCharmm(FieldBuild& build)
{
    const Status status = fillCharmm(build);
    if (givesWay(build, status, "Fatal Error in determining Charmm Atom types. Trying Sybyl\n"))
        return buildFromSybyl(build);
    return status;
}

/// A code that names no force field builds nothing; the driver refuses it by its name.
Status buildChosen(FieldBuild& build)
{
    const ForceField chosen = build.mol.jobOpts.ffCode;
    if (isMmff(chosen))
        return buildFromMmff(build);
    if (isAmber(chosen))
        return buildFromAmber(build);
    // Both ends are included, so 138 still goes to `fillMM4ext`. Its answer is Failed, not
    // TypingFailed, and it is returned directly, so no other field is tried.
    if (chosen >= ForceField::Mm4External && chosen <= lastMm4)
        return fillMM4ext(build);
    switch (chosen) {
    case ForceField::Charmm:
        return buildFromCharmm(build);
    case ForceField::Sybyl:
        return buildFromSybyl(build);
    case ForceField::XOnly:
        return buildGeneric(build);
    case ForceField::Sketch:
        return fill2DFF(build);
    // The record stays as empty as `startAfresh` left it, and since this counts as success,
    // `fillFF` still goes on to the override rules.
    default:
        return Status::Ok;
    }
}

} // namespace

Status fillMM4ext(FieldBuild&)
{
    ZQ_printf("\n\n ERROR: MM4 not implmented in this build\n");
    return Status::Failed;
}

Status fillFF_(MmMolecule& mol, _MMFFprops& ff, std::span<const Vec3> xyz, bool* nonStandard)
{
    FieldBuild build{mol, ff, xyz};
    startAfresh(build);
    const Status status = buildChosen(build);
    // `buildGeneric` sets the flag before it tries the X rules, so their failure has to be masked
    // here for the answer to be false.
    if (nonStandard)
        *nonStandard = !failed(status) && build.nonStandard;
    return status;
}

Status fillFF(MmMolecule& mol, _MMFFprops& ff, std::span<const Vec3> xyz, bool* nonStandard)
{
    const Status status = fillFF_(mol, ff, xyz, nonStandard);
    // The rules wait until an attempt has succeeded, so they meet the terms of the final field
    // only. `nonStandard` is already written by then and can be true even if a rule fails.
    return failed(status) ? status : applyFFoverrides(ff, mol.ffOverrides);
}

} // namespace zq
