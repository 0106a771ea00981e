/*
 * Takes one candidate geometry through a mechanics run, a quantum sub-job or both, as the sub-job
 * mode asks, and turns the outcome into a verdict. For the mechanics run, torsions are held by
 * temporary constraints, and keywords are applied before and after it; the user's constraints are
 * then put back. A geometry is checked after each run that ends well, and the quantum run starts
 * only from a sound one. Failures weigh more on the first two candidates, because they suggest
 * that no candidate can be computed.
 */
#include "mechanics3/conformer/candidate.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/saved_value.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/conformer_state.hpp"
#include "mechanics3/conformer/mechanics_run.hpp"
#include "mechanics3/conformer/search.hpp"
#include "mechanics3/conformer/stereo.hpp"
#include "mechanics3/conformer/sub_job.hpp"
#include "mechanics3/conformer/torsion_table.hpp"
#include "mechanics3/jobfiles/molecule_directory.hpp"
#include "mechanics3/molecule/constraints.hpp"

#include <zqmin/runtime.h>
#include <zqmin/sub_jobs.h>

#include <string>
#include <utility>
#include <vector>

namespace zq {
namespace {

// ---- Temporary constraints

void holdTorsion(MmMolecule& m, const ConstraintAtoms& atoms, ConstraintKind kind = ConstraintKind::Dihedral)
{
    // The torsion is held at its present value, converted from radians to the degrees that a
    // constraint takes.
    ignoreStatus(addConstraint(m, makeConstraint(atoms, kind, toDegrees(torsionOver(atoms, m.xyz)))),
                 "a torsion of frozen atoms stays put without a hold");
}

void holdBond(MmMolecule& m, const MmBond& bond)
{
    const int before = getBondAdjAtom(m, bond, bond.atom1), after = getBondAdjAtom(m, bond, bond.atom2);
    // A bond with a terminal end has no torsion to hold.
    if (before != noAtom && after != noAtom)
        holdTorsion(m, {before, bond.atom1, bond.atom2, after});
}

void holdRing(MmMolecule& m, const ConformerRing& ring)
{
    if (ring.size() > 3)
        for (int sense : {1, -1})
            holdTorsion(m, {ring[0], ring[sense], ring[2 * sense], ring[3 * sense]});
}

void holdMoves(MmMolecule& m, int held)
{
    if (held < holdFrozenAtoms)
        ZQ_printf("Bad Index %d\n", held);
    // One counter runs through all three loops, so it must be asked exactly once per move and in
    // this order. With four rotatable bonds and two ring flips, held == 5 means the second ring
    // flip. holdFrozenAtoms matches no move and adds no hold.
    auto nextIsHeld = [held, move = 0]() mutable { return move++ == held || held == holdAllMoves; };

    const MoveLists& moves = moveListsOf(m);
    for (int bond : moves.rotatableBonds)
        if (nextIsHeld())
            holdBond(m, m.bonds[bond]);
    for (const RingFlip& flip : moves.ringFlips)
        if (nextIsHeld())
            holdRing(m, flip.ring);
    for (const PyramidalFlip& flip : moves.pyramidalFlips)
        if (nextIsHeld())
            holdTorsion(m, flip.atoms, oopRecord(flip).kind);
    // These centres are not numbered moves, so they are held only together with everything else.
    if (held == holdAllMoves)
        for (const MmConstraint& centre : moves.oopRS)
            holdTorsion(m, centre.atoms, centre.kind);
}

// ---- The mechanics run

struct Bracket {
    std::string before = {}, after = {};
};

/// A bare THAW releases every constraint, so it serves only when none is the user's.
std::string thawKeyword(const MmMolecule& m, int usersCount)
{
    // What exceeds the user's own count are the holds: two of the user's and five in all give
    // THAW=3.
    const int added = m.consCount() - usersCount;
    if (m.jobOpts.ffCode == ForceField::Sketch)
        return " #THAW ";
    if (added == 0)
        return "";
    return usersCount == 0 ? " THAW" : strprintf(" THAW=%d", added);
}

Bracket keywordsAround(const MmMolecule& m, int held, int usersCount)
{
    Bracket words;
    // Comes before the mode, so holding by frozen atoms uses its own pair of keywords in every
    // mode.
    if (held == holdFrozenAtoms)
        words = {" USEFROZEN", " NOFROZEN"};
    else if (m.search.subJobMode == SubJobMode::MechanicsOnly)
        words = {thawKeyword(m, usersCount), " NO_OPT_MACRO"};
    else
        words = {" CONSTRAIN MAXCONITER=2",
                 m.runFlags.has(RunFlag::Constrain) ? "" : " NOBONDCONSTRAINTS MAXCONITER=-1"};

    if (m.runFlags3.has(RunFlag3::PharmacophoreAlign)) {
        words.before += m.runFlags3.has(RunFlag3::PharmacophoreTest) ? " TESTALIGN=4,3" : " TESTALIGN=4,1";
        words.after += " NOCFDALIGN";
    }
    return words;
}

int relax(MmMolecule& m, int held, XtraMolInfo& info)
{
    // A single point drops the user's constraints, and a search that scores first needs them afterwards.
    std::vector<MmConstraint> users = m.cons;
    // Counted before holdMoves adds to the list; otherwise the holds would pass for the user's.
    const int usersCount = m.consCount();
    const RunFlags outer = m.runFlags;

    if (outer.has(RunFlag::Optimize))
        holdMoves(m, held);
    // Needs the holds in place, since thawKeyword counts them, and must precede the opening
    // keywords, since it reads whether the user had set Constrain.
    const Bracket words = keywordsAround(m, held, usersCount);
    applyOwnKeywords(m, words.before);
    m.runFlags.clear(RunFlag::Properties); // the next candidate would only overwrite them
    const int status = doMech(&m, 0, &info);
    applyOwnKeywords(m, words.after);

    m.cons = std::move(users);
    ignoreStatus(truncateConstraints(m, usersCount), "the users' constraints were just put back");
    // These flags go back to their values on entry, whatever the keywords and the run did to them;
    // the next candidate relies on that.
    for (RunFlag flag : {RunFlag::Properties, RunFlag::Constrain, RunFlag::Optimize})
        m.runFlags.set(flag, outer.has(flag));
    return status;
}

/// Sound if the run left a geometry that is worth checking.
Verdict judgeRun(MmMolecule& m, const Candidate& candidate, int status)
{
    const bool mechanicsOnly = m.search.subJobMode == SubJobMode::MechanicsOnly;
    // A soft kill can come with status 0, so the result flag has to be looked at as well.
    const bool cutShort =
        status == code(Status::Cancelled) || (status == 0 && m.runResult.has(ResultFlag::SoftKilled));
    if (cutShort || Verdict{status} == Verdict::NoMinimum) {
        // For a later candidate, an unfinished mechanics run is good enough if a quantum run
        // follows, but not if mechanics has the last word. An early candidate is let through in
        // either case.
        if (!candidate.isEarly())
            return mechanicsOnly ? Verdict::NoMinimum : Verdict::Sound;
        if (m.messageLevel() >= 1 && mechanicsOnly && !m.runFlags3.has(RunFlag3::PharmacophoreTest))
            ZQ_printf(" Problem suspected on first cycle.  Minima possibly approximate.\n");
        return Verdict::Sound;
    }
    if (status == 0)
        return Verdict::Sound;
    // For an early candidate every remaining failure ends the search, a changed chirality
    // included.
    if (candidate.isEarly() || Verdict{status} == Verdict::Fatal)
        return Verdict::Fatal;
    if (status == code(Status::ChiralityChanged))
        return Verdict::ChiralityChanged;
    m.finalEnergy = failedEnergy;
    return Verdict::Failed;
}

Verdict minimizeByMechanics(MmMolecule& m, const Candidate& candidate, XtraMolInfo& info)
{
    const Verdict verdict = judgeRun(m, candidate, relax(m, candidate.held, info));
    return verdict == Verdict::Sound ? checkGeometry(m, candidate.check) : verdict;
}

// ---- The quantum run

Verdict minimizeBySubJob(MmMolecule& m, const Candidate& candidate)
{
    // The worker number goes into the choice of directory, to keep sub-jobs that run side by side
    // apart.
    const std::string directory = scratchDirectory(m, m.conformerState.get().workerNumber);
    const std::string line = setSubKeys(m) + " NO_PROPARC";
    // If the directory cannot be written, nothing is submitted and the failure is handled like
    // that of a sub-job.
    const int status = writeMoleculeDirectory(m, directory, {.keywordLine = line})
                           ? submitMol(m, directory, SubJobKind::Candidate)
                           : SUB_JOB_FAILED;
    if (status != 0 && candidate.isEarly()) {
        ZQ_printf("\n  Fatal error on first conformer \n\n");
        dumpSubOutput(directory, status);
        restoreEarlierArchive(m);
        exitZQc(code(searchFailed), " Failed on first step");
        return Verdict::Fatal; // a host's exit callback may return
    }
    if (m.printLevel > 2)
        dumpSubOutput(directory, status);

    if (status == 0)
        return checkGeometry(m, candidate.check);
    // A status other than "no result" passes through as the verdict with the same number.
    return status == SUB_JOB_LEFT_NO_RESULT ? Verdict::Failed : Verdict{status};
}

} // namespace

Verdict submitConform2(MmMolecule& m, const Candidate& candidate, XtraMolInfo& info)
{
    const SavedValue kind(m.jobKind, JobKind::Minimize);
    const SubJobMode mode = m.search.subJobMode;
    // Sound stands in for the mechanics result when that run is skipped, so that the quantum step
    // below goes ahead.
    Verdict verdict =
        mode == SubJobMode::QuantumOnly ? Verdict::Sound : minimizeByMechanics(m, candidate, info);
    if (verdict == Verdict::Sound && mode != SubJobMode::MechanicsOnly)
        verdict = minimizeBySubJob(m, candidate);
    // Candidate 0 turns any other verdict into Fatal, even a failed geometry check. Candidate 1
    // keeps the verdict of its check.
    return verdict != Verdict::Sound && candidate.number == 0 ? Verdict::Fatal : verdict;
}

} // namespace zq
