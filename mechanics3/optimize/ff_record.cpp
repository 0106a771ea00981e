#include "mechanics3/optimize/ff_record.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/forcefield/setup.hpp"
#include "mechanics3/forcefield/sketch/sketch.hpp"
#include "mechanics3/keywords/settings.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/spare_buffers.hpp"
#include "mechanics3/optimize/charge_groups.hpp"
#include "mechanics3/optimize/constraint_report.hpp"
#include "mechanics3/optimize/geometry_summary.hpp"
#include "mechanics3/optimize/setup_report.hpp"

#include <zqmin/molecule.h>
#include <zqmin/run.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace zq;

namespace zq {
namespace {

_MMFFprops& makeEmptyRecord(MmMolecule& m)
{
    m.ff = std::make_unique<_MMFFprops>();
    _MMFFprops& ff = *m.ff;
    takeSpareBuffers(ff);
    ff.mol = &m;
    ff.nAtoms = m.natoms();
    ff.ranges = m.rangeTable;
    renewSettings(ff);
    return ff;
}

/// Parameters from outside the force field's own set need a keyword that allows them.
Status acceptExtensions(const MmMolecule& m, RunResult& runResult)
{
    if (!m.runFlags.hasAny({RunFlag::Extend, RunFlag::DefZero, RunFlag::AcceptMissing})) {
        // Said at every print level: the run ends here with nothing else to show why.
        ZQ_printf("..Make sure the bonding is correct.\n");
        ZQ_printf("..To overide try keywords EXTEND, DEFZERO, or FMISSING\n");
        ZQ_printf("..Exiting early\n\n");
        return Status::MissingParameters;
    }
    if (m.jobOpts.ffCode == ForceField::Sybyl) {
        runResult.set(ResultFlag::SybylExtended);
        runResult.set(ResultFlag::ParametersExtended);
    }
    return Status::Ok;
}

Status buildTerms(MmMolecule& m, std::span<const Vec3> xyz, int consCount, RunResult& runResult)
{
    bool extended = false;
    if (const Status status = fillFF(m, *m.ff, xyz, &extended); failed(status))
        return status;
    if (m.jobOpts.ffCode == ForceField::Sketch && sketchPrintLevel({m, *m.ff, xyz}) >= 1) {
        ZQ_printf("\n\n Initial Geometries\n");
        summariseGeometry(*m.ff, xyz, {});
    }

    const std::string method = recordForceFieldName(m);
    if (method == unnamedForceField) {
        ZQ_printf("\n !! unknown Force-Field '%s'\n", method.c_str());
        return Status::BadKeyword;
    }
    if (m.messageLevel() > 0)
        printRunSummary(m, consCount, method.c_str(), extended);
    return extended ? acceptExtensions(m, runResult) : Status::Ok;
}

/// The ends of each bond and angle term, in any order, as pairs.
template <class Visit>
void visitTermEnds(const BondedTerms& terms, Visit visit)
{
    const auto ends = [&](const auto& list) {
        for (const auto& term : list)
            visit(term.atoms.front(), term.atoms.back());
    };
    ends(terms.stretches);
    ends(terms.bends);
    ends(terms.harmonicBends);
    ends(terms.uffAngles);
    ends(terms.linearBends);
}

/// For a molecule of up to `maxAtoms` atoms, the short-range pairs are marked in a square of bits on the
/// stack and read out in order, which sorts them, drops the repeats and merges the other lists at once.
class PairMarks {
public:
    static constexpr int maxAtoms = 256;

    explicit PairMarks(int atoms) : n(atoms), width((atoms + 63) / 64)
    {
        std::fill_n(bits.begin(), static_cast<std::size_t>(n) * width, 0);
    }

    static bool fits(int atoms) { return atoms <= maxAtoms; }

    /// False for a pair outside the square, which the caller then sorts as a list.
    bool mark(int i, int j)
    {
        const auto [low, high] = std::minmax(i, j);
        if (low < 0 || high >= n)
            return false;
        const auto column = static_cast<unsigned>(high);
        bits[static_cast<std::size_t>(low) * width + column / 64] |= std::uint64_t{1} << (column % 64);
        return true;
    }

    /// A list's keys hold their lower atom first.
    bool markAll(const PairList& list)
    {
        for (const PairList::Key key : list.keys()) {
            const auto [low, high] = PairList::pairOf(key);
            if (high >= n)
                return false;
            const auto column = static_cast<unsigned>(high);
            bits[static_cast<std::size_t>(low) * width + column / 64] |= std::uint64_t{1} << (column % 64);
        }
        return true;
    }

    /// `room` is at least the number of pairs marked. The keys gather on the stack and go to the list in
    /// runs.
    void writeTo(PairList& pairs, std::size_t room) const
    {
        pairs.clear();
        pairs.reserve(room);
        std::array<PairList::Key, 2048> run;
        PairList::Key* out = run.data();
        const std::uint64_t* word = bits.data();
        for (int low = 0; low < n; ++low) {
            if (out - run.data() > static_cast<std::ptrdiff_t>(run.size()) - maxAtoms) {
                pairs.appendInOrder(std::span<const PairList::Key>(run.data(), out));
                out = run.data();
            }
            const PairList::Key row = PairList::keyOf(low, low) & ~(PairList::atomLimit - 1);
            for (int w = 0; w < width; ++w, ++word)
                for (std::uint64_t rest = *word; rest != 0; rest &= rest - 1)
                    *out++ = row | (64 * w + std::countr_zero(rest));
        }
        pairs.appendInOrder(std::span<const PairList::Key>(run.data(), out));
    }

private:
    int n, width;
    std::array<std::uint64_t, maxAtoms*(maxAtoms / 64)> bits;
};

/// Marks every short-range pair; false, with the marks incomplete, when one falls outside the square.
bool markShortRangePairs(PairMarks& marks, const _MMFFprops& ff)
{
    bool inside = true;
    visitTermEnds(ff.terms, [&](int i, int j) { inside = inside && marks.mark(i, j); });
    return inside && marks.markAll(ff.topology.angleShortPairs) && marks.markAll(ff.pairs14());
}

void collectShortRangePairs(_MMFFprops& ff)
{
    const BondedTerms& terms = ff.terms;
    ff.pairs14().merge(ff.topology.extraPairs14);

    PairList& pairs = ff.topology.shortRangePairs;
    if (pairs.empty() && pairs.keyBase() == PairList::atomLimit && PairMarks::fits(ff.nAtoms)) {
        PairMarks marks(ff.nAtoms);
        if (markShortRangePairs(marks, ff))
            return marks.writeTo(pairs,
                                 terms.stretches.size() + terms.bends.size() + terms.harmonicBends.size() +
                                     terms.uffAngles.size() + terms.linearBends.size() +
                                     ff.topology.angleShortPairs.keys().size() + ff.pairs14().keys().size());
    }
    pairs.reserve(terms.stretches.size() + terms.bends.size());
    visitTermEnds(terms, [&](int i, int j) { pairs.append(i, j); });
    pairs.sort();
    pairs.merge(ff.topology.angleShortPairs);
    pairs.merge(ff.pairs14());
}

/// The grid takes a pair of charge groups whole or not at all. Groups that hold a short-range pair are
/// therefore left out, and their other atom pairs are listed one by one.
void collectBondedGroups(_MMFFprops& ff)
{
    const ChargeGroups& order = ff.mol->chargeGroups;
    TopologyPairs& topology = ff.topology;
    for (auto [a, b] : topology.shortRangePairs)
        topology.bondedGroupPairs.append(order.posGroup[a], order.posGroup[b]);
    topology.bondedGroupPairs.sort();

    for (auto [first, second] : topology.bondedGroupPairs)
        for (int a = order.groups[first].first; a <= order.groups[first].last; ++a)
            for (int b = std::max(order.groups[second].first, a + 1); b <= order.groups[second].last; ++b)
                topology.nearExceptionPairs.append(a, b);
    topology.nearExceptionPairs.sort();
    topology.nearExceptionPairs.subtract(topology.shortRangePairs);
}

void collectTopologyPairs(_MMFFprops& ff)
{
    collectShortRangePairs(ff);
    if (ff.printLevel >= 3)
        printShortRangePairs(ff);
    if (ff.runFlags2.multipoleOrder() != 0) {
        collectBondedGroups(ff);
        if (ff.printLevel >= 3)
            printBondedGroups(ff);
    }
    ++ff.pairs.version;
}

/// The record goes, and the next one that this thread makes takes its buffers.
void dropRecord(MmMolecule& m)
{
    if (m.ff)
        keepSpareBuffers(*m.ff);
    m.ff.reset();
}

void releaseRecord(MmMolecule& m)
{
    if (m.sharedMem.shmMethod == RunMethod::SharedMemory)
        return;
    dropRecord(m);
    m.ffStale = true;
}

} // namespace

void clearEvaluation(_MMFFprops& ff)
{
    ff.eval.energy = {};
    for (std::vector<Vec3>& slice : ff.eval.gradSlices)
        slice.assign(ff.nAtoms, Vec3{});
}

void renewSettings(_MMFFprops& ff)
{
    const MmMolecule& m = *ff.mol;
    ff.runFlags = m.runFlags;
    ff.runFlags2 = m.runFlags2;
    ff.printLevel = m.printLevel;
    ff.printSlots = m.printSlots;
    ff.hessian.hessPairLevel = m.jobOpts.precondKind;
    ff.hessian.pcgClassLevel = m.jobOpts.precondLevel;
    ff.eval.failure = Status::Ok;
    clearEvaluation(ff);
}

Status rebuildRecord(MmMolecule& m, std::span<const Vec3> xyz, int consCount, RunResult& runResult)
{
    m.ffStale = true;
    dropRecord(m);
    // A threaded run does not pass the dispatcher, which makes the groups for all others.
    if (lacksGroups(m) && failed(generateOrderingInfo(m)))
        return Status::Failed;

    _MMFFprops& ff = makeEmptyRecord(m);
    if (m.printLevel >= 2) {
        printRangeRuler(ff.ranges);
        if (m.runFlags.has(RunFlag::Constrain)) {
            judgeConstraints(m, m.cons,
                             {.improvements = ConstraintRound::beforeRun, .consCount = m.consCount()});
            ZQ_printf("\n");
        }
    }
    // Frozen atoms wait for the keyword that asks for them; a rigid group is rigid in any case.
    if (!m.runFlags.has(RunFlag::Frozen))
        std::ranges::replace(m.movable, frozenAtom, freeAtom);

    const Status status = buildTerms(m, xyz, consCount, runResult);
    if (failed(status) || m.runFlags2.has(RunFlag2::TypingOnly))
        return status;
    collectTopologyPairs(ff);
    m.ffStale = false;
    return Status::Ok;
}

} // namespace zq

void freeMerckPars(_MMFFprops* ff)
{
    if (!ff)
        return;
    MmMolecule* const owner = ff->mol;
    *ff = {};
    ff->mol = owner;
    if (owner)
        owner->ffStale = true;
}

namespace zq {

Status destroy_FF(MmMolecule& m)
{
    releaseRecord(m);
    m.title = {};
    m.symmetry = {};
    m.hessian = {};
    m.savedGradient = {};
    m.chargeGroups = {};
    m.molGroups = {};
    m.atomRemap = {};
    m.atomRemapInverse = {};
    m.dynamics = {};
    m.dynamicsRun.reset();
    m.conformerState.reset();
    return Status{MM_destroy_shared(&m)};
}

} // namespace zq

void load_old_fashion_labels(char* labels, int width, int atomCount, const int* atomicNumbers)
{
    if (!labels || !atomicNumbers || width < 1)
        return;
    for (int atom = 0; atom < atomCount; ++atom, labels += width)
        copyText(labels, width, defaultLabel(atomicNumbers[atom], atom));
}

void destroy_hold(MmMolecule* m)
{
    if (m)
        zq::releaseRecord(*m);
}
