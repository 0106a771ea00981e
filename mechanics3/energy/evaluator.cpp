/*
 * Computes the energy of a molecule, and on request its gradient and Hessian, as a sum of separate
 * groups of terms. `calceg_` chooses between coordinates given by atom and by variable; either way
 * one `EnergyPass` fills the energy slots and gradient slices in `ff.eval`, and the slices are
 * then added up into the caller's gradient. Bends, torsions and their slices can be left out of a
 * pass; their energy slots then keep the values of an earlier pass and still count in the total.
 * Changes of pair class found during a pass are applied at its end, after the energy is summed, so
 * they act on the next one.
 */
#include "mechanics3/energy/evaluator.hpp"
#include "ZQUtils/utils/guard.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/scratch_array.hpp"
#include "ZQUtils/utils/wide_vectors.hpp"
#include "mechanics3/energy/bonded_terms.hpp"
#include "mechanics3/energy/evaluator_report.hpp"
#include "mechanics3/energy/solvation.hpp"
#include "mechanics3/energy/wall_and_field.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/hessian/preconditioner_matrix.hpp"
#include "mechanics3/molecule/variable_map.hpp"
#include "mechanics3/nonbonded/grid/grid_drivers.hpp"
#include "mechanics3/nonbonded/neighbour_list_kernels.hpp"
#include "mechanics3/nonbonded/pair_classes.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <type_traits>

using namespace zq;

namespace zq {
namespace {

/// The lowest Hessian pair levels at which the terms of three and of four atoms add their blocks.
constexpr int bendHessianLevel = 2, torsionHessianLevel = 3;

bool usesNeighbourLists(const _MMFFprops& ff)
{
    return ff.runFlags2.has(RunFlag2::ToviNonbonded);
}

// GCC would make the loop below a call of `memset` again.
#if defined(__GNUC__) && !defined(__clang__)
#define ZQ_STORES_AS_WRITTEN __attribute__((optimize("no-tree-loop-distribute-patterns")))
#else
#define ZQ_STORES_AS_WRITTEN
#endif

/// Sets the numbers to +0, sixty-four at a time, then sixteen, four and one at a time. Written out, as
/// `memset` clears a Hessian's blocks with a string instruction that steps a byte at a time.
ZQ_STORES_AS_WRITTEN ZQ_EXACT_WIDE_VECTORS void zeroNumbers(std::span<double> numbers)
{
    double* const out = numbers.data();
    const std::size_t size = numbers.size();
    std::size_t at = 0;
    // Inlined at each call so that the lane count is a constant there and the loop can become
    // stores of a fixed width.
    const auto clear = [ out, &at ](std::size_t lanes) __attribute__((always_inline))
    {
        for (std::size_t k = 0; k < lanes; ++k)
            out[at + k] = 0;
        at += lanes;
    };
    // Each later loop runs at most three times, since the one before leaves less than one of its
    // own blocks. For 87 numbers the blocks are 64, 16 and 4, then three single ones.
    while (at + 64 <= size)
        clear(64);
#pragma GCC unroll 1
    while (at + 16 <= size)
        clear(16);
#pragma GCC unroll 1
    while (at + 4 <= size)
        clear(4);
#pragma GCC unroll 1
    while (at < size)
        clear(1);
}

/// Every number +0, the bits of `T{}` for these records of doubles.
template <class T>
void zeroFill(std::span<T> items)
{
    // Checks the size and that the type can be copied bytewise, but not that its members are
    // doubles. A new record type used here has to meet that too.
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(double) == 0);
    zeroNumbers({reinterpret_cast<double*>(items.data()), items.size_bytes() / sizeof(double)});
}

} // namespace

// A stale map is good enough, because `begin` refreshes it before any term adds a block.
// Evaluation through neighbour lists has no Hessian.
bool servesHessian(const _MMFFprops& ff)
{
    return (ff.hessian.map.exists() || ff.hessian.mapIsStale) && !usesNeighbourLists(ff);
}

namespace {

/// The part of a request that this record can serve.
CalcMode feasible(CalcMode mode, const _MMFFprops& ff)
{
    // A Hessian that cannot be served is lowered to a gradient, not refused, so the caller still
    // gets energies and forces.
    if (mode.wantsHessian() && !servesHessian(ff))
        mode.setDerivatives(Derivatives::Gradient);
    // Neighbour lists are not split by distance class, so there is nothing to reclassify. The far
    // level makes the pair level nonzero, which leaves `SkipTorsions` as the one thing that can
    // drop the torsions in `run`.
    if (usesNeighbourLists(ff)) {
        mode.clear(CalcFlag::Reclassify);
        mode.setPairLevel(static_cast<int>(NbClass::Far));
    }
    return mode;
}

/// `sum()`, the energy of `terms`, or without the call the +0 that it answers for none: a list that is empty
/// in most evaluations costs a test, not a call.
template <class Terms, class Sum>
double sumUnlessEmpty(const Terms& terms, Sum sum)
{
    return terms.empty() ? 0.0 : sum();
}

/// One evaluation. Each group of terms fills its own energy slots and gradient slice.
class EnergyPass {
public:
    EnergyPass(_MMFFprops& record, std::span<const Vec3> coordinates, CalcMode request)
        : ff(record), m(*ff.mol), terms(ff.terms), energy(ff.eval.energy), xyz(coordinates),
          mode(feasible(request, ff)), level(mode.derivatives())
    {
    }

    // The order matters. Torsions come before the pairs because the 1-4 pairs of the neighbour
    // lists add to the torsion slot and slice, which `addTorsions` sets afresh. The pairs come
    // before the reclassification, which reads the changes they recorded.
    EnergyResult run()
    {
        begin();
        addValenceTerms();
        // Pair level 0 leaves out the torsions as well as the pairs; their slots are not cleared.
        if (mode.pairLevel() != 0 && !mode.has(CalcFlag::SkipTorsions))
            addTorsions();
        if (usesNeighbourLists(ff))
            addNeighbourListPairs();
        else
            addClassedPairs();
        if (!m.dynamics.restraintsOff)
            addRestraints();
        addWallAndField();
        addSolvation();
        // Starts after the first slot, so that the old total is not added to the new one. Every
        // group must have written its slot by now.
        energy[EnergySlot::Total] = std::accumulate(energy.begin() + 1, energy.end(), 0.0);
        return {energy[EnergySlot::Total], usesCutoffGrid(ff) ? resortGrid() : reclassifyPairs()};
    }

private:
    void begin()
    {
        Evaluation& eval = ff.eval;
        ++eval.nEnergyCalls;
        eval.nGradientCalls += mode.wantsGradient();
        eval.nHessianCalls += mode.wantsHessian();
        m.dynamics.virialSum = m.dynamics.wallVirial = 0;

        // Holds one value for each stretch, then one for each distance restraint. With 10
        // stretches and 2 restraints, the restraints use places 10 and 11. The resize has to come
        // before `addStretches` and `addRestraints` take spans of it, since it can move the
        // storage.
        eval.termValues.resize(terms.stretches.size() + ff.restraints.distances.size());
        const auto atoms = static_cast<std::size_t>(ff.nAtoms);
        // Resized only when the number of atoms has changed, so that a slice whose terms are
        // skipped keeps its gradient from an earlier pass.
        for (std::vector<Vec3>& gradient : eval.gradSlices)
            if (gradient.size() != atoms)
                gradient.resize(atoms);
        // Cleared here and not in `addRestraints`, because with `StretchApart` the stretches are
        // written to this slice first, and because the restraints may be switched off.
        clearedSlice(GradSlice::Restraints);
        if (mode.wantsHessian()) {
            // The map comes up to date before the blocks are cleared, so that the blocks set to
            // zero are the ones the terms then add to.
            refreshHessMap(ff);
            zeroFill(std::span(ff.hessian.diagonal));
            zeroFill(std::span(ff.hessian.offDiagonal));
        }
        warnOfMm4(m.jobOpts.ffCode);
    }

    /// Empty when no gradient is wanted.
    std::span<Vec3> slice(GradSlice which) const
    {
        return mode.wantsGradient() ? std::span(ff.eval.gradSlices[which]) : std::span<Vec3>{};
    }

    // Without a gradient request the span is empty and nothing is cleared, so an evaluation of the
    // energy alone leaves the slices of the last gradient as they were.
    std::span<Vec3> clearedSlice(GradSlice which) const
    {
        zeroFill(slice(which));
        return slice(which);
    }

    // Caps the derivatives of a group of terms at the gradient when the record's Hessian pair
    // level is below the one the group needs. At level 2 the bends add their blocks, while the
    // torsions, which need 3, give only their gradient. A request for less than a gradient passes
    // unchanged.
    Derivatives levelFrom(int lowestHessianLevel) const
    {
        return ff.hessian.hessPairLevel >= lowestHessianLevel ? level
                                                              : std::min(level, Derivatives::Gradient);
    }

    void addValenceTerms()
    {
        // With the stretches apart and the bends skipped, the valence slice is neither cleared nor
        // written and keeps the bend gradient of an earlier pass. The stretches then go to the
        // restraint slice, which is new in every pass that wants a gradient.
        const bool apart = mode.has(CalcFlag::StretchApart), withBends = !mode.has(CalcFlag::SkipBends);
        if (!apart || withBends)
            clearedSlice(GradSlice::Valence);
        addStretches(slice(apart ? GradSlice::Restraints : GradSlice::Valence));
        if (withBends) {
            addBends(slice(GradSlice::Valence));
            energy[EnergySlot::OutOfPlane] = outOfPlane(slice(GradSlice::Valence));
        }
    }

    void addStretches(std::span<Vec3> gradient)
    {
        const std::span<const Stretch> stretches = terms.stretches;
        const std::span<BondLength> lengths = ff.eval.termValues;
        const int quartic = terms.nQuarticBonds;
        // The quartic bonds must stand first in the list. With 8 stretches of which 6 are quartic,
        // `EGbond3` takes 0 to 5 and `EGbond1` takes 6 and 7; the lengths are offset by the same
        // 6, so each stays at the index of its stretch.
        double sum = EGbond3(stretches.first(quartic), xyz, level, lengths, gradient, ff);
        sum += sumUnlessEmpty(stretches.subspan(quartic), [&] {
            return EGbond1(stretches.subspan(quartic), xyz, level, lengths.subspan(quartic), gradient, ff);
        });
        energy[EnergySlot::Stretch] = sum + sumUnlessEmpty(terms.ligandPoints, [&] {
                                          return EGcent(terms.ligandPoints, xyz, level, gradient, ff);
                                      });
    }

    void addBends(std::span<Vec3> gradient)
    {
        const Derivatives bendLevel = levelFrom(bendHessianLevel);
        // One call gives both energies, since the stretch-bend terms are worked out with the
        // bends. The harmonic and UFF angles add to the bend part alone.
        auto [bend, stretchBend] = EGbend3(terms.bends, terms.linearBends, xyz, bendLevel, gradient, ff);
        bend += sumUnlessEmpty(terms.harmonicBends,
                               [&] { return EGbend1(terms.harmonicBends, xyz, bendLevel, gradient, ff); });
        bend += sumUnlessEmpty(terms.uffAngles,
                               [&] { return EGbendU(terms.uffAngles, xyz, bendLevel, gradient, ff); });
        energy[EnergySlot::Bend] = bend;
        energy[EnergySlot::StretchBend] = stretchBend;
    }

    double outOfPlane(std::span<Vec3> gradient)
    {
        const Derivatives torsionLevel = levelFrom(torsionHessianLevel);
        // For the Amber fields the impropers are evaluated as torsions without offsets. The other
        // fields use one of two out-of-plane forms on a separate list. All involve four atoms,
        // hence the torsion level for the Hessian.
        if (isAmber(m.jobOpts.ffCode))
            return EGtor3(terms.impropers, xyz, TorsionOffsets::None, torsionLevel, gradient, ff);
        return (isMmff(m.jobOpts.ffCode) ? EGoopW : EGoopPl)(terms.outOfPlane, xyz, torsionLevel, gradient,
                                                             ff);
    }

    void addTorsions()
    {
        // Sybyl takes the half sum even when the terms carry offsets of their own.
        const bool perTerm = terms.hasTorsionOffsets && m.jobOpts.ffCode != ForceField::Sybyl;
        energy[EnergySlot::Torsion] =
            EGtor3(terms.torsions, xyz, perTerm ? TorsionOffsets::PerTerm : TorsionOffsets::HalfSum,
                   levelFrom(torsionHessianLevel), clearedSlice(GradSlice::TorsionAnd14), ff);
    }

    /// Here the 1-4 pairs count as part of the torsions, and all others take the first pair of slots.
    void addNeighbourListPairs()
    {
        // The same flag guards `addTorsions`, so the slot and slice were set afresh in this pass.
        // Adding the 1-4 pairs to values kept from an earlier pass would count them twice.
        if (!mode.has(CalcFlag::SkipTorsions)) {
            const PairEnergy oneFour =
                EGnb1_4(ff.pairs14(), xyz, mmffElecScale14, slice(GradSlice::TorsionAnd14), ff);
            energy[EnergySlot::Torsion] += oneFour.elec + oneFour.vdw;
            m.dynamics.virialSum += oneFour.virial;
        }
        // The slice is cleared even when the ramp state skips the pairs, so no gradient of an
        // earlier step is left in the sum.
        const std::span<Vec3> gradient = clearedSlice(GradSlice::Touch);
        PairEnergy others;
        if (m.dynamics.nbRampState != Ramp::Skipped)
            others = pairFormsOf(m.jobOpts.ffCode) == PairForms::VdwOnly ? EGnb3(xyz, gradient, ff)
                                                                         : EGnb4(xyz, 1.0, gradient, ff);
        energy[elecSlot(NbClass::OneFour)] = others.elec;
        energy[vdwSlot(NbClass::OneFour)] = others.vdw;
    }

    void addClassedPairs()
    {
        // Done before the early return, so that at pair level 0 `reclassifyPairs` finds empty
        // lists and does not apply the changes of an earlier pass again.
        if (mode.has(CalcFlag::Reclassify))
            for (PairList& changes : ff.pairs.classChangeLists)
                changes.clear();
        if (mode.pairLevel() == 0)
            return;
        // The cutoff grid is tested first, so it is used whatever the multipole order is.
        if (usesCutoffGrid(ff))
            ignoreStatus(calcEGnbGridCut(xyz, mode, ff), "its failure is kept in ff.eval.failure");
        else if (ff.runFlags2.multipoleOrder() != 0)
            calcEGnbGrid(xyz, mode, ff);
        else
            calcEGnbPairs(xyz, mode, ff);
    }

    void addRestraints()
    {
        const Restraints& restraints = ff.restraints;
        const std::span<Vec3> gradient = slice(GradSlice::Restraints);
        // The tail of the values belongs to the distance restraints; the places before it were
        // filled by `addStretches`.
        const auto lengths = std::span(ff.eval.termValues).last(restraints.distances.size());
        const Derivatives bendLevel = levelFrom(bendHessianLevel),
                          torsionLevel = levelFrom(torsionHessianLevel);
        double sum = sumUnlessEmpty(restraints.distances, [&] {
            return EGbond1(restraints.distances, xyz, level, lengths, gradient, ff);
        });
        sum += sumUnlessEmpty(restraints.harmonicAngles, [&] {
            return EGbend1(restraints.harmonicAngles, xyz, bendLevel, gradient, ff);
        });
        sum += sumUnlessEmpty(restraints.uffAngles,
                              [&] { return EGbendU(restraints.uffAngles, xyz, bendLevel, gradient, ff); });
        sum += sumUnlessEmpty(restraints.limitBends, [&] {
            return EGbendLim1(restraints.limitBends, xyz, bendLevel, gradient, ff);
        });
        sum += sumUnlessEmpty(restraints.torsions,
                              [&] { return EGtor1(restraints.torsions, xyz, torsionLevel, gradient, ff); });
        sum += sumUnlessEmpty(restraints.pins,
                              [&] { return EGpin1(restraints.pins, xyz, torsionLevel, gradient, ff); });
        energy[EnergySlot::Restraints] = sum;
    }

    void addWallAndField()
    {
        const bool wall = ff.runFlags2.boundary() == Boundary::SoftWall;
        const bool field = ff.runFlags2.has(RunFlag2::ExternalField);
        if (!wall && !field)
            return;
        const MmJobOpts& opts = m.jobOpts;
        DynamicsState& dynamics = m.dynamics;
        // Wall and field share one slice and one slot, so the slice is cleared once, before either
        // of them adds to it.
        const std::span<Vec3> gradient = clearedSlice(GradSlice::WallAndField);
        double sum = 0;
        if (wall) {
            // `begin` set the wall virial to zero. The call fills it in, and it then enters the
            // sum of virials with its sign reversed.
            sum += Wallpotential(xyz, gradient, dynamics.wallVirial, dynamics.atomEnergy, opts.wallSigma,
                                 opts.wallEps, m.boxEdges, ff);
            dynamics.virialSum -= dynamics.wallVirial;
        }
        if (field) {
            sum += ExternalPotential(xyz, gradient, opts.fieldKind, dynamics.atomEnergy, opts.fieldStrength,
                                     m.boxEdges.z, ff);
            if (ff.printLevel >= 6)
                ZQ_printf(" %d External Field = %f\n", static_cast<int>(opts.fieldKind), opts.fieldStrength);
        }
        energy[EnergySlot::WallAndField] = sum;
    }

    void addSolvation()
    {
        const Solvent solvent = ff.runFlags2.solvent();
        if (solvent == Solvent::None)
            return;
        const std::span<Vec3> gradient = clearedSlice(GradSlice::Solvation);
        const bool cheap = solvent == Solvent::Sm50rCheap;
        if (solvent == Solvent::SasaFg)
            energy[EnergySlot::Solvation] = EGsolvFG(xyz, ff.solvParams, level, gradient, ff);
        else if (solvent == Solvent::Sm50r || cheap)
            energy[EnergySlot::Solvation] = EGsolvCT(xyz, ff.solvParams, cheap, level, gradient, ff);
        else
            ZQ_printf("Unknown solvent method in calcEG\n");
    }

    // A change between touch and near is also a change of class, so it sets both events even when
    // `anyChange` is false.
    static CalcStatus statusOf(bool anyChange, bool touchNearChange)
    {
        CalcStatus status;
        status.set(CalcEvent::ClassChanged, anyChange || touchNearChange);
        status.set(CalcEvent::TouchNearChanged, touchNearChange);
        return status;
    }

    CalcStatus resortGrid()
    {
        const bool regroup = mode.has(CalcFlag::Reclassify);
        // Saving the near part matters only when the pass went beyond the near class. At the mid
        // level with `SaveNear` but no `Reclassify`, the touch and near pairs are sorted again
        // while the groups stay in their cells.
        const bool savedNear =
            mode.has(CalcFlag::SaveNear) && mode.pairLevel() > static_cast<int>(NbClass::Near);
        const int groupsMoved = regroup ? resortCutGrid2(ff, {const_cast<Vec3*>(xyz.data()), xyz.size()}) : 0;
        int touchChanged = 0;
        if (regroup || savedNear)
            resortGrid2TouchNear(ff, xyz, mode.wantsHessian(), &touchChanged);
        return statusOf(groupsMoved != 0, touchChanged != 0);
    }

    CalcStatus reclassifyPairs()
    {
        const auto& changes = ff.pairs.classChangeLists;
        // Without `Reclassify` the lists were not cleared in this pass and may still hold old
        // changes, so the flag is tested before their content.
        if (!mode.has(CalcFlag::Reclassify) || std::ranges::all_of(changes, &PairList::empty))
            return {};
        // The status and the printed changes are taken from the lists before `moveNBpairs` works
        // on them, so neither depends on what the move leaves there.
        const CalcStatus status = statusOf(true, !changes[ClassChange::TouchToNear].empty() ||
                                                     !changes[ClassChange::NearToTouch].empty());
        printClassChanges(ff);
        moveNBpairs(ff);
        return status;
    }

    _MMFFprops& ff;
    MmMolecule& m;
    const BondedTerms& terms;
    EnergyComponents& energy;
    std::span<const Vec3> xyz;
    // Must stay declared before `level`, which the constructor initialises from it; members are
    // initialised in the order of declaration.
    CalcMode mode;
    Derivatives level;
};

/// The first number of each slice, in the order in which the slices are summed; as many as there are slices,
/// so that the sums below take every slice in one pass of a block, each start on a register.
using SliceStarts = std::array<const double*, gradSliceCount>;

// The pointers hold only until a slice is resized, so they are taken just before each summation.
SliceStarts sliceNumbers(const Evaluation& eval)
{
    SliceStarts from{};
    std::ranges::transform(eval.gradSlices, from.begin(),
                           [](const std::vector<Vec3>& slice) { return constFlat(slice).data(); });
    return from;
}

/// `out[k] = ((+0 + first[k]) + second[k]) + ...` for `lanes` numbers from `at`.
template <std::size_t lanes>
inline __attribute__((always_inline)) void addBlock(double* out, const SliceStarts& slices, std::size_t at)
{
    // Starting at +0 fixes the sign of an empty sum: an atom whose slices all hold -0 gets +0, as
    // it would when adding to a cleared gradient.
    double sum[lanes] = {};
#pragma GCC unroll 9
    for (const double* slice : slices)
        for (std::size_t k = 0; k < lanes; ++k)
            sum[k] += slice[at + k];
    for (std::size_t k = 0; k < lanes; ++k)
        out[at + k] = sum[k];
}

/// `total[i] = ((+0 + first[i]) + second[i]) + ...` over the slices, sixteen numbers at a time: the bits
/// of adding the slices one point after another.
ZQ_EXACT_WIDE_VECTORS void addInOrder(std::span<double> total, const SliceStarts& slices)
{
    double* const out = total.data();
    const std::size_t size = total.size();
    std::size_t at = 0;
    // After this loop fewer than 16 numbers remain, so each smaller block is needed at most once.
    // Ten atoms make 30 numbers, taken as 16, 8, 4 and 2. Each slice must hold at least as many
    // numbers as the total, as no length is checked here.
    for (; at + 16 <= size; at += 16)
        addBlock<16>(out, slices, at);
    if (at + 8 <= size) {
        addBlock<8>(out, slices, at);
        at += 8;
    }
    if (at + 4 <= size) {
        addBlock<4>(out, slices, at);
        at += 4;
    }
    if (at + 2 <= size) {
        addBlock<2>(out, slices, at);
        at += 2;
    }
    if (at < size)
        addBlock<1>(out, slices, at);
}

/// The gradient by atom, the sum of the slices: on the stack for a molecule of the usual size. Every slice
/// holds at least `atoms` atoms.
class AtomTotals {
public:
    // The points start unset, which works because `addInOrder` writes every one of them without
    // reading it first.
    explicit AtomTotals(const Evaluation& eval, std::size_t atoms) : points(atoms, leftUnset)
    {
        addInOrder(flat(points.all()), sliceNumbers(eval));
    }

    Vec3 operator[](int atom) const { return points[static_cast<std::size_t>(atom)]; }
    const Vec3* data() const { return points.all().data(); }

private:
    ScratchArray<Vec3, 256> points;
};

/// A symmetry-unique atom moves its whole orbit, and only within its site.
Vec3 weighted(Vec3 gradient, const SymmetrySite& site)
{
    // An atom with an orbit of 4 whose x is held at zero turns (1, 2, 3) into (0, 8, 12).
    for (int axis = 0; axis < 3; ++axis)
        gradient[axis] = site.onZero[axis] ? 0 : site.orbitSize() * gradient[axis];
    return gradient;
}

bool isVariable(CoordKind kind)
{
    return kind == CoordKind::Terminal || kind == CoordKind::Free || kind == CoordKind::SymmetryUnique ||
           kind == CoordKind::RigidGroup;
}

/// Each variable takes the total of its atom; with symmetry, weighted by its site.
template <bool symmetric>
void takeTotals(const VariableMap& map, const AtomTotals& atomTotals, std::span<Vec3> gradient)
{
    const std::span<const CoordEntry> entries = std::span(map.crdMap).first(gradient.size());
    // Read through a local pointer: the stores to the gradient would otherwise make the compiler read the
    // totals' place again for every variable.
    const Vec3* const totals = atomTotals.data();
    Vec3* out = gradient.data();
    for (const CoordEntry& variable : entries) {
        // A frozen entry writes nothing, but `out` still moves on, so that each gradient place
        // stays with the entry and the site of the same index.
        if (isVariable(variable.kind)) [[likely]] {
            if constexpr (symmetric)
                *out = weighted(totals[variable.atom], map.sites[out - gradient.data()]);
            else
                *out = totals[variable.atom];
        } else if (variable.kind != CoordKind::Frozen) {
            ZQ_printf("WARNING: unknown atom coordinate class (calcEG)\n");
        }
        ++out;
    }
}

void gatherVariableGradient(const _MMFFprops& ff, std::span<Vec3> gradient)
{
    const VariableMap& map = ff.variables;
    const AtomTotals totals(ff.eval, static_cast<std::size_t>(ff.nAtoms));
    // Cut to the shorter of the two, because `takeTotals` reads one map entry for each gradient
    // place.
    const std::span<Vec3> mapped = gradient.first(std::min(gradient.size(), map.crdMap.size()));
    if (map.usesSymmetry())
        takeTotals<true>(map, totals, mapped);
    else
        takeTotals<false>(map, totals, mapped);
    // Comes last, as it works on the finished gradient. It also reads the atom coordinates in
    // `cartWork`, which `evaluateVariables` filled before the pass.
    keepRigidGroupsRigid(map, map.cartWork, gradient);
}

} // namespace

EnergyResult evaluateCartesian(_MMFFprops& ff, std::span<const Vec3> xyz, CalcMode mode,
                               std::span<Vec3> gradient)
{
    const EnergyResult result = EnergyPass(ff, xyz, mode).run();
    if (mode.wantsGradient() && !gradient.empty())
        totalGradient(ff.eval,
                      gradient.first(std::min(gradient.size(), static_cast<std::size_t>(ff.nAtoms))));
    return result;
}

EnergyResult evaluateVariables(_MMFFprops& ff, std::span<const Vec3> variables, CalcMode mode,
                               std::span<Vec3> gradient)
{
    // The terms work on atoms, so the variables are first expanded into `cartWork`, which then
    // serves as the coordinates of the pass.
    intcrd2catm(variables, ff.variables.cartWork, ff);
    const EnergyResult result = EnergyPass(ff, ff.variables.cartWork, mode).run();
    if (mode.wantsGradient())
        gatherVariableGradient(ff, gradient.first(std::min(gradient.size(), variables.size())));
    return result;
}

} // namespace zq

// `nvar` counts single numbers, so 30 means 10 points. It is used only when a variable map exists;
// otherwise `x`, and `grad` if given, must hold three numbers for each atom. `grad` and `A` may be
// null. If another pointer that is checked is null, the call returns without writing anything.
void calceg_(const int* nvar, const double* x, double* E, double* grad, double* A, const int* IA,
             const int* JA, const int* calcMode, int* calcStatus, _MMFFprops* ff)
{
    if (!allGiven(nvar, x, E, calcMode, calcStatus, ff))
        return;
    CalcMode mode;
    mode.word = static_cast<std::uint32_t>(*calcMode);
    const bool mapped = ff->variables.exists();
    const int count = mapped ? *nvar / 3 : ff->nAtoms;
    const auto evaluate = mapped ? evaluateVariables : evaluateCartesian;
    const EnergyResult result = evaluate(*ff, asPoints(x, count), mode, asPoints(grad, grad ? count : 0));

    std::ranges::copy(ff->eval.energy, E);
    *calcStatus = static_cast<int>(result.status.word);
    // The request is reduced again here, since the pass reduced only its own copy. Otherwise a
    // matrix could be copied out for a Hessian that was never computed.
    if (A && feasible(mode, *ff).wantsMatrixCopy())
        copy2a(IA, JA, A, ff);
}

namespace zq {

// Overwrites the gradient with the sum of the slices. The fast path needs every slice to reach the
// end of the gradient.
void totalGradient(const Evaluation& eval, std::span<Vec3> gradient)
{
    const bool allLongEnough = std::ranges::all_of(
        eval.gradSlices, [&](const std::vector<Vec3>& slice) { return slice.size() >= gradient.size(); });
    if (allLongEnough) {
        addInOrder(flat(gradient), sliceNumbers(eval));
        return;
    }
    // An atom beyond the end of a slice gets nothing from it: with 5 atoms asked for, a slice of 3
    // adds to atoms 0 to 2. A record whose slices are still empty thus gives a zero gradient.
    std::ranges::fill(gradient, Vec3{});
    for (const std::vector<Vec3>& slice : eval.gradSlices)
        for (std::size_t atom = 0; atom < std::min(slice.size(), gradient.size()); ++atom)
            gradient[atom] += slice[atom];
}

// Gives the largest and the sum of the squared gradients of the atoms that can move, without
// taking roots. Frozen entries are passed over, symmetry weights are not applied, and an empty
// slice leaves the norms at their defaults.
SliceNorms sliceNorms(const _MMFFprops& ff, GradSlice slice)
{
    const std::vector<Vec3>& gradient = ff.eval.gradSlices[slice];
    SliceNorms norms;
    for (const CoordEntry& entry : ff.variables.crdMap) {
        if (isVariable(entry.kind) && !gradient.empty()) {
            norms.sliceGradMaxSq = std::max(norms.sliceGradMaxSq, normSquared(gradient[entry.atom]));
            norms.sliceGradSumSq += normSquared(gradient[entry.atom]);
        }
    }
    return norms;
}

} // namespace zq
