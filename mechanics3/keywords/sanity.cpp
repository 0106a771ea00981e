/*
 * Brings the settings of a molecule into agreement before its job runs, and refuses combinations
 * that cannot work. mmSanityCheck takes one shared MmMolecule through the steps in a fixed order,
 * since later steps read the flags, force field, atom states and ranges that earlier ones have
 * settled. Many conflicts are resolved by changing a setting, with or without a message; others
 * end in a status. A bad pin mode or overlapping ranges are reported only at the end, once the
 * other steps have passed.
 */
#include "mechanics3/keywords/sanity.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/keywords/dummy_atoms.hpp"
#include "mechanics3/keywords/dynamics_refusals.hpp"
#include "mechanics3/keywords/range_check.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/graph_queries.hpp"
#include "mechanics3/molecule/hints.hpp"
#include "mechanics3/molecule/plausibility.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace zq {
namespace {

using enum RunFlag;

bool isHeavy(const Atoms& atoms, int atom)
{
    return atoms.atomicNumbers[atom] > 1;
}

bool isConformerSearch(JobKind kind)
{
    return kind == JobKind::ConformerAnalysis || kind == JobKind::Systematic || kind == JobKind::MonteCarlo;
}

Status settleTask(MmMolecule& m)
{
    RunFlags& flags = m.runFlags;
    // Typing alone moves no atoms. Optimize is cleared before the next test, so such a job is not
    // refused for being combined with DefZero.
    if (flags.has(Optimize) && m.runFlags2.has(RunFlag2::TypingOnly)) {
        flags.clear(Optimize);
        flags.clear(Frozen);
    }
    if (flags.has(Optimize) && flags.has(DefZero)) {
        ZQ_printf("OPT AND DEFZERO keywords cannot be combined\n");
        if (!m.runFlags2.has(RunFlag2::IgnoreWarnings))
            return Status::Failed;
        ZQ_printf(" ...continueing because of IGNORE_WARN keyword\n");
    }
    return Status::Ok;
}

void settleForceField(MmMolecule& m)
{
    // The flag follows the option both ways: it is cleared when the option is off.
    m.runFlags.set(MaintainD0, m.jobOpts.maintainD0);
    if (m.jobOpts.ffCode == ForceField::NotChosen) {
        m.jobOpts.ffCode = ForceField::Mmff;
        m.runFlags2.set(RunFlag2::Variant);
        m.runFlags.set(Extend);
    }
    cleanHints(m);
}

// ---- Symmetry

void turnSymmetryOff(RunFlags& flags)
{
    flags.clear(Second);
    flags.set(NoSymmetry);
}

/// A sketch relies on its plane of symmetry, whatever else is asked for.
bool symmetryMayYield(const MmMolecule& m)
{
    return !m.runFlags.has(NoSymmetry) && m.jobOpts.ffCode != ForceField::Sketch;
}

void settleSymmetry(MmMolecule& m)
{
    if (m.runFlags.has(NoSymmetry))
        return;
    // The limit itself is still allowed: with maxSymAtoms at 200, symmetry goes at 201 atoms.
    if (symmetryMayYield(m) && m.natoms() > m.jobOpts.maxSymAtoms) {
        turnSymmetryOff(m.runFlags);
        if (m.messageLevel() > 0) {
            ZQ_printf("\n     Turning Off Symmetry, Too many atoms (%d>%d)\n", m.natoms(),
                      m.jobOpts.maxSymAtoms);
            ZQ_printf("     Override with MAXSYMATOMS=%d\n", m.natoms());
        }
    }
    // This holds for any number of atoms and, unlike the test above, also for the sketch force
    // field; PlanarLayout is what keeps symmetry in a search.
    if (isConformerSearch(m.jobKind) && !m.runFlags3.has(RunFlag3::PlanarLayout))
        turnSymmetryOff(m.runFlags);
}

// ---- Frozen and pinned atoms

void freezeRequestedAtoms(MmMolecule& m)
{
    const MmJobOpts& opts = m.jobOpts;
    // A freezeFirst of 0 means that no range was given.
    if (m.runFlags.has(Frozen) && opts.freezeFirst != 0)
        for (int atom = 0; atom < m.natoms(); ++atom) {
            // The range is written in the host's atom numbers, so the internal index is translated
            // first. A range of 3 to 5 freezes host atoms 3, 4 and 5. Atoms whose number is not
            // positive are passed over, and so are those already in a state other than free.
            const int id = toHostId(hostIndexOf(m, atom));
            if (id > 0 && id >= opts.freezeFirst && id <= opts.freezeLast && m.movable[atom] == freeAtom)
                m.movable[atom] = frozenAtom;
        }
    // Here the earlier state of a heavy atom does not matter; it is overwritten.
    if (m.runFlags.variant() == OptimizerVariant::HydrogensOnly)
        for (int atom = 0; atom < m.natoms(); ++atom)
            if (isHeavy(m, atom))
                m.movable[atom] = frozenAtom;
}

/// With every atom frozen the job is a single point.
void settleFrozenAtoms(MmMolecule& m)
{
    if (!m.runFlags.has(Frozen))
        return;
    // Counted once, before the fill below frees the atoms, because the last test still needs the
    // old count. If all 12 of 12 atoms are frozen, Optimize and Frozen are cleared and the atoms
    // are freed. If none is, only Frozen goes. With 5 of 12 nothing changes.
    const auto frozenCount = std::ranges::count(m.movable, frozenAtom);
    if (frozenCount == m.natoms()) {
        m.runFlags.clear(Optimize);
        std::ranges::fill(m.movable, freeAtom);
    }
    if (frozenCount == m.natoms() || frozenCount == 0)
        m.runFlags.clear(Frozen);
}

Status pinAtoms(MmMolecule& m)
{
    const PinMode mode = m.jobOpts.pinMode;
    // The tests rely on the order of the PinMode values. Pins that already exist are kept, so a
    // second pass does not add the atoms again, and molecules of up to three atoms are not pinned.
    if (mode < PinMode::PinHeavy || m.natoms() <= 3 || !m.pins.empty())
        return Status::Ok;
    m.jobOpts.pinMode = PinMode::Pinned;
    if (mode >= PinMode::FirstIllegal) {
        ZQ_printf("Illegal Pinning Mode [error=1]\n");
        return Status::Failed;
    }
    // Each heavy atom is anchored at the place it has now, so the coordinates must be final before
    // this runs.
    for (int atom = 0; atom < m.natoms(); ++atom)
        if (isHeavy(m, atom))
            m.pins.push_back({.atom = atom, .anchor = m.xyz[atom], .radius = m.jobOpts.pinRadius});
    return Status::Ok;
}

// ---- Single points, and runs that move the atoms

void settleSinglePoint(MmMolecule& m)
{
    m.runFlags.setVariant(OptimizerVariant::Plain);
    m.maxCycles = 0;
    // Clearing Constrain here makes dropWhatCannotApply empty the constraint list later. With
    // checkHess set, the constraints stay and add to the reported energy.
    if (m.jobOpts.checkHess == 0) {
        m.runFlags.clear(Constrain);
    } else if (m.runFlags.has(Constrain)) {
        ZQ_printf("WARNING: Energy reported includes constraint energy.\n");
        ZQ_printf("         For debugging (CHECK_HESS) purposes only.\n");
    }
}

void settleOptimizer(MmMolecule& m)
{
    constexpr int fallbackCycles = 250;
    // A cycle limit already set wins, then the optCycles option, then 250.
    if (m.maxCycles < 1)
        m.maxCycles = m.jobOpts.optCycles != 0 ? m.jobOpts.optCycles : fallbackCycles;
    // A Simple run ends up as Plain whatever its size, because the else keeps it from the test
    // that turns a large Plain run into Stepped.
    if (m.runFlags.variant() == OptimizerVariant::Simple)
        m.runFlags.setVariant(OptimizerVariant::Plain);
    else if (m.runFlags.variant() == OptimizerVariant::Plain && m.natoms() > m.jobOpts.maxSymAtoms)
        m.runFlags.setVariant(OptimizerVariant::Stepped);
}

/// NOEs that are not honoured only score the conformers of a search.
void setNoesAside(MmMolecule& m)
{
    const auto noe = [](const MmConstraint& constraint) { return isNoe(constraint.kind); };
    // The copy has to come before the erase. It appends, so entries already in noeList stay.
    std::ranges::copy_if(m.cons, std::back_inserter(m.noeList), noe);
    std::erase_if(m.cons, noe);
}

void settleConstraints(MmMolecule& m)
{
    RunFlags& flags = m.runFlags;
    // Must come before the test for an empty list below: if all the constraints were NOEs, none is
    // left and Constrain is cleared.
    if (flags.has(Constrain) && !m.runFlags2.has(RunFlag2::HonorNoes))
        setNoesAside(m);

    if (flags.variant() == OptimizerVariant::Thaw) {
        // Setting NoSymmetry here makes symmetryMayYield answer false further down, so
        // turnSymmetryOff does not clear Second again in this method.
        if (symmetryMayYield(m)) {
            flags.set(Second);
            flags.set(NoSymmetry);
        }
        flags.set(Constrain);
        const int steps = m.jobOpts.thawSteps;
        // Only a count from 1 to one less than the constraints is used. With five constraints, 2
        // stays 2, while 5 becomes 0.
        m.runThawSteps = steps > 0 && steps < m.consCount() ? steps : 0;
    }
    if (m.cons.empty() && m.pins.empty())
        flags.clear(Constrain);

    // Comes after the empty-list test, so a Constrain flag with nothing behind it does not cost
    // the job its symmetry.
    if (symmetryMayYield(m) && flags.hasAny({Frozen, Constrain})) {
        turnSymmetryOff(flags);
        if (m.messageLevel() > 0)
            ZQ_printf("\n     Turning Off Symmetry, Can't use with partial minimization\n");
    }
}

void settleMotion(MmMolecule& m)
{
    // Taken before settleConstraints may move NOEs out of the list, so the capacity still counts
    // them.
    if (m.consCapacity == 0)
        m.consCapacity = m.consCount();
    // Dynamics takes this branch even without Optimize, and so keeps its constraints and gets a
    // cycle limit.
    if (m.runFlags.has(Optimize) || m.runFlags2.has(RunFlag2::Dynamics)) {
        settleOptimizer(m);
        settleConstraints(m);
    } else {
        settleSinglePoint(m);
    }
}

// ---- What follows from the settled job

void findNoeGroups(const Structure& structure, std::vector<MmConstraint>& constraints)
{
    for (MmConstraint& constraint : constraints)
        for (int end : {0, 1})
            if (isNoe(constraint.kind) && structure.hasAtom(constraint.atoms[end]))
                constraint.noeGroups[end] = identicalAtoms(structure, constraint.atoms[end]);
}

void dropWhatCannotApply(MmMolecule& m)
{
    RunFlags& flags = m.runFlags;
    // Without Constrain the list is emptied, and the NOEs in it are counted first for the warning.
    // Those that setNoesAside moved to noeList are not in this count and survive.
    if (!flags.has(Constrain)) {
        const auto noes = std::ranges::count_if(m.cons, [](const MmConstraint& c) { return isNoe(c.kind); });
        if (noes > 0 && !m.runFlags3.has(RunFlag3::IgnoreNoes))
            ZQ_printf(" WARNING: %d NOE constraint%s ignored: NOEs take effect only with CONSTRAIN\n",
                      static_cast<int>(noes), noes == 1 ? " is" : "s are");
        m.cons.clear();
        m.runThawSteps = 0;
    }
    // The comparison relies on the order of the Solvent values: ExplicitWater and each value after
    // it turn symmetry off.
    if (m.runFlags2.solvent() >= Solvent::ExplicitWater || m.runFlags2.has(RunFlag2::Dynamics))
        turnSymmetryOff(flags);
    settleTerminalSteps(m);
    if (isMmff(m.jobOpts.ffCode) && !flags.has(Extend))
        m.jobOpts.postSolvent = Solvent::None;
}

void respectExternalMm4(MmMolecule& m)
{
    const ForceField forceField = m.jobOpts.ffCode;
    // Other force fields and single points pass unchanged. The rest are adjusted with a message
    // and not refused.
    if (!m.runFlags.has(Optimize) ||
        (forceField != ForceField::Mm4External && forceField != ForceField::Mm4Internal1))
        return;
    if (m.runFlags.variant() == OptimizerVariant::Thaw) {
        ZQ_printf("DEBUG: Thaw not available for MM4_EXT\n");
        m.runFlags.setVariant(OptimizerVariant::Plain);
    }
    if (m.runFlags.has(Constrain)) {
        ZQ_printf("DEBUG: no constrainted available for MM4_EXT\n");
        m.runFlags.clear(Constrain);
    }
}

/// A slot for each checkpoint of the run; a very long run keeps its latest ones in a ring of at most 256 MiB,
/// which a huge cycle limit would otherwise make the size of the host's memory.
int derivedCheckpointSlots(const MmMolecule& m, std::size_t valuesPerSlot)
{
    // Counted in doubles of 8 bytes: 2^25 of them make the 256 MiB.
    constexpr std::size_t largestStore = std::size_t{1} << 25;
    // With 1000 cycles and a checkpoint every 10 there are 100 slots. The divisor must be
    // positive; provideCheckpoints returns earlier when it is not.
    const int slots = m.jobOpts.optCycles / m.sharedMem.checkpointEvery;
    // Negative counts are raised to 0 before the conversion to an unsigned type, where they would
    // become huge.
    return static_cast<int>(std::min<std::size_t>(std::max(slots, 0), largestStore / valuesPerSlot));
}

void provideCheckpoints(MmMolecule& m)
{
    Checkpoints& store = m.sharedMem;
    if (store.checkpointEvery <= 0)
        return;
    // One entry more than there are atoms, which also keeps the later division from having a zero
    // divisor when the molecule is empty.
    const std::size_t valuesPerSlot = Checkpoints::valuesPerAtom * (m.xyz.size() + 1);
    if (store.maxCheckpoints == 0)
        store.maxCheckpoints = derivedCheckpointSlots(m, valuesPerSlot);
    // Applies to a given number and to a derived one, which can be 0 for a short run or a very
    // large molecule.
    store.maxCheckpoints = std::max(store.maxCheckpoints, 2);

    const auto makeRoom = [&](std::vector<double>& values, std::size_t perCheckpoint) {
        // The stores only grow, so a larger one keeps its size and contents.
        values.resize(std::max(values.size(), perCheckpoint * store.maxCheckpoints));
    };
    makeRoom(store.checkpointCoords, valuesPerSlot);
    if (m.runFlags.has(TrackFrozenEnergy))
        makeRoom(store.checkpointValues, Checkpoints::energiesPerRow);
}

void completeSearchSettings(MmMolecule& m)
{
    constexpr double defaultFitSteps[] = {0.01, 1.0, 2.5};
    if (m.jobKind == JobKind::ForceFieldFit)
        for (int i = 0; double& step : m.search.genSteps) {
            // Steps above zero are kept and the others filled by position: 0, 2, 0 becomes 0.01,
            // 2, 2.5. The table of defaults needs an entry for each element of genSteps.
            step = step > 0 ? step : defaultFitSteps[i];
            ++i;
        }
    // Only a job with a quantum method named gets a sub-job mode here; otherwise the present one
    // stays.
    if ((isConformerSearch(m.jobKind) || m.jobKind == JobKind::Reread) && !m.jobOpts.qmMethod.empty())
        m.search.subJobMode = m.runFlags3.has(RunFlag3::NoMechPreopt) ? SubJobMode::QuantumOnly
                                                                      : SubJobMode::MechanicsThenQuantum;
    // The first step decides for the whole list: if it is not above zero, all are replaced.
    if (!(m.jobOpts.pharmScaleSteps.front() > 0))
        m.jobOpts.pharmScaleSteps = {1.4, 1.35, 1.3, 1.2, 1.1, 1.0};
}

void deriveTolerances(MinimizerOptions& opts, int natoms)
{
    // Zero means "derive it from tolB". With tolB at 0.01 and 40 atoms, tolG becomes 0.005 and
    // tolE 40 * 0.25 * 0.0001 = 0.001.
    if (opts.tolG == 0)
        opts.tolG = 0.5 * opts.tolB;
    if (opts.tolE == 0)
        opts.tolE = natoms * 0.25 * opts.tolB * opts.tolB;
}

/// No force field can place atoms that lie on one point: their terms are infinite or have no direction.
Status refuseCoincidentAtoms(const MmMolecule& m)
{
    const std::optional<std::pair<int, int>> pair = coincidentAtoms(m.xyz, m.atomicNumbers);
    if (!pair)
        return Status::Ok;
    ZQ_printf("\nERROR: atoms %d and %d lie on one point (%.3g A apart)\n", toHostId(pair->first),
              toHostId(pair->second), distance(m.xyz[pair->first], m.xyz[pair->second]));
    return Status::Failed;
}

/// Dynamics needs a temperature that is not below absolute zero and a time step that moves forward.
Status refuseUnphysicalDynamics(const MmMolecule& m)
{
    if (!m.runFlags2.has(RunFlag2::Dynamics))
        return Status::Ok;
    const DynamicsOptions& opts = m.jobOpts;
    // The negated comparison also catches a NaN, and isfinite catches infinity. A temperature of
    // exactly 0 is allowed, a time step of 0 is not.
    if (!(opts.dynTemp >= 0) || !std::isfinite(opts.dynTemp)) {
        ZQ_printf("\nERROR: the temperature DYN_TEMP=%g K is below absolute zero or no number\n",
                  opts.dynTemp);
        return Status::Failed;
    }
    if (!(opts.dynStep > 0) || !std::isfinite(opts.dynStep)) {
        ZQ_printf("\nERROR: the time step DYN_STEP=%g ps must be a positive number\n", opts.dynStep);
        return Status::Failed;
    }
    return Status::Ok;
}

} // namespace

void settleTerminalSteps(MmMolecule& m)
{
    // The flag is set here but never cleared, so one set by settleMultipoles remains.
    if (!m.runFlags.has(Optimize) || m.runFlags.frequencyMode() != FrequencyMode::None)
        m.runFlags.set(NoTermZmat);
}

Status mmSanityCheck(MmMolecule& m)
{
    // These refusals come first, while little more than the task flags has been touched.
    if (failed(settleTask(m)) || failed(refuseCoincidentAtoms(m)) || failed(refuseUnphysicalDynamics(m)))
        return Status::Failed;
    settleForceField(m);
    settleSymmetry(m);
    // Atoms must be frozen before settleFrozenAtoms counts them, and that must precede
    // settleMotion, because a fully frozen molecule loses Optimize and is then settled as a single
    // point.
    freezeRequestedAtoms(m);
    const Status pinning = pinAtoms(m);
    settleFrozenAtoms(m);
    settleMotion(m);

    const Status ranges = settleRanges(m);
    // settleMultipoles may still switch the force field, so the steps that depend on its final
    // choice, dropWhatCannotApply and respectExternalMm4, come later.
    if (failed(settleMultipoles(m)) || failed(settleBox(m)))
        return Status::Failed;
    if (const Status refusal = refuseDynamicsThatCannotConserve(m); failed(refusal))
        return refusal;

    dropWhatCannotApply(m);
    respectExternalMm4(m);
    // Both lists need their groups, since setNoesAside may have moved the NOEs to the second one.
    findNoeGroups(m, m.cons);
    findNoeGroups(m, m.noeList);
    provideCheckpoints(m);
    completeSearchSettings(m);
    deriveTolerances(m.jobOpts, m.natoms());
    m.printLevel = m.messageLevel();

    if (!m.ff && failed(replaceDummyAtoms(m)))
        return Status::Failed;
    // If both failed, the verdict on the ranges is the one returned.
    return failed(ranges) ? ranges : pinning;
}

} // namespace zq
