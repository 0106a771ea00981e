// The touch and near classes come from the list of groups in touching cells, the mid and far classes from a
// fixed stencil of cells. For the multi-step integrators a class can be saved with its second derivatives,
// and later be extrapolated from them instead of evaluated.

#include "mechanics3/nonbonded/grid/grid_drivers.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/nonbonded/grid/cell_classes.hpp"
#include "mechanics3/nonbonded/grid/grid_work.hpp"
#include "mechanics3/nonbonded/periodic_box.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <tuple>
#include <utility>

namespace zq {
namespace {

using enum NbClass;

// Looked up by class, so the order has to follow NbClass. The first class has no flag; run() does
// not ask for it, as its loop starts at Touch.
constexpr EnumArray<NbClass, CalcFlag, nbClassCount> saveFlags{
    {CalcFlag{}, CalcFlag::SaveTouch, CalcFlag::SaveNear, CalcFlag::SaveMid, CalcFlag::SaveFarClass}};

/// The part of some side blocks that belongs to a class; empty while there is no Hessian.
std::span<Mat3> regionOf(std::vector<Mat3>& blocks, NbClass c)
{
    // The vector is laid out class after class in equal parts. If 500 blocks are shared by five
    // classes, the class numbered 3 gets blocks 300 to 399. An empty vector gives an empty span,
    // which callers use as the sign that there is nothing to read or fill.
    const std::size_t size = blocks.size() / nbClassCount;
    return std::span(blocks).subspan(static_cast<int>(c) * size, size);
}

OuterStencil makeStencil(const SortGrid& grid, const _MMFFprops& ff)
{
    constexpr int mapLevel = 2;
    const RangeTable& r = ff.ranges;
    // At print level 5 this is 3, which prints a line for each cell but no map. The second call
    // below then prints the map, and fills `classes` anew with the same offsets.
    const int level = ff.printLevel - 2;
    CellClasses classes;
    genNearRange(classes, grid.width, r.vdw2, r.farElect, r.farElect2, level, grid.cells);
    if (level > mapLevel)
        genNearRange(classes, grid.width, r.vdw2, r.farElect, r.farElect2, mapLevel, grid.cells);

    StencilMaker maker(grid);
    return {maker.stepsFor(classes.withVdw), maker.stepsFor(classes.unswitched),
            maker.stepsFor(classes.switched)};
}

/// Adds the blocks that couple the atoms of a class, times their displacements, to `changes`.
long long addCouplings(_MMFFprops& ff, NbClass c, std::span<const Vec3> displacements,
                       std::span<Vec3> changes)
{
    const std::vector<ChargeGroup>& groups = ff.mol->chargeGroups.groups;
    // A block is stored once, for the lower atom against the higher. The higher atom needs its
    // transpose, which multiplying from the left with the row vector gives. Swapping the two
    // indices would therefore give wrong changes without any error.
    const auto couple = [&](int low, int high, const Mat3& block) {
        changes[low] += block * displacements[high];
        changes[high] += displacements[low] * block;
    };
    // The counter runs on through all groups, so the loops must visit the pairs in the order in
    // which the blocks were stored: by group, then a, then b above a. A group of three atoms takes
    // up three blocks.
    if (const std::span<Mat3> inner = regionOf(ff.hessian.groupBlocks, c); !inner.empty())
        for (int block = 0; const ChargeGroup& group : groups)
            for (int a = group.first; a < group.last; ++a)
                for (int b = a + 1; b <= group.last; ++b)
                    couple(a, b, inner[block++]);

    long long pairCount = 0;
    // Only this class has blocks between groups to read back here. Entries marked as touching are
    // skipped by the loop condition and so are not counted either. Within an entry the atoms of
    // the row's group run slowest, whichever of the two groups has the lower numbers.
    if (c == Near)
        forEachGridEntry(ff, [&](int group, const auto& entry, std::span<Mat3> blocks) {
            for (int block = 0, a = groups[group].first; !entry.touch && a <= groups[group].last; ++a)
                for (int b = groups[entry.group].first; b <= groups[entry.group].last; ++b, ++pairCount)
                    couple(std::min(a, b), std::max(a, b), blocks[block++]);
        });
    return pairCount;
}

/// The length of the longest vector, and the root mean square of all.
std::pair<double, double> largestAndMean(std::span<const Vec3> vectors)
{
    // Compares and sums squares, and takes the roots once at the end.
    double largest = 0, sum = 0;
    for (Vec3 v : vectors) {
        largest = std::max(largest, normSquared(v));
        sum += normSquared(v);
    }
    return {std::sqrt(largest), std::sqrt(sum / static_cast<double>(vectors.size()))};
}

// One evaluation of all classes for one set of coordinates. It holds references and spans only, so
// coordinates and record must outlive it. What lasts from one call to the next, such as saved
// classes, statistics and the stencil, lives in the record's grid work.
class CutoffGridPass {
public:
    // A Hessian is lowered to a gradient when the record's pair level for Hessians is below the
    // lowest that includes pairs. requestFor() may raise the level again for a class that is being
    // saved.
    CutoffGridPass(std::span<const Vec3> coordinates, CalcMode request, _MMFFprops& record)
        : xyz(coordinates), mode(request), ff(record), work(ff.gridWork.get()),
          derivatives(std::min(mode.derivatives(), ff.hessian.hessPairLevel >= lowestPairHessianLevel
                                                       ? Derivatives::Hessian
                                                       : Derivatives::Gradient))
    {
    }

    void run()
    {
        refreshGroups(ff, xyz);
        if (!mode.has(CalcFlag::SkipTorsions))
            evaluateBondedGroups();
        for (NbClass c : {Touch, Near, Mid, Far}) {
            // Must be zero before extrapolate() adds to it atom by atom. For classes evaluated or
            // left out it stays zero.
            ff.eval.energy[expansionSlot(c)] = 0;
            // Forgets the old uncertainties and displacements but carries the pair count over,
            // because leaveOut() and extrapolate() report it without counting again.
            if (saves(c) || mode.has(CalcFlag::Extrapolate))
                work.statistics[c] = {work.statistics[c].pairCount};
            if (mode.wantsHessian())
                clearSideBlocks(c);

            // With nothing saved there is nothing to extrapolate from.
            const bool extrapolates = mode.has(CalcFlag::Extrapolate);
            // The pair level comes first: a class below it is evaluated even when extrapolation is
            // asked for. Extrapolation takes the place only of what would otherwise be left out.
            if (static_cast<int>(c) < mode.pairLevel() || (extrapolates && work.saved[c].xyz.empty()))
                evaluate(c);
            else if (extrapolates)
                extrapolate(c);
            else
                leaveOut(c);
        }
    }

private:
    bool saves(NbClass c) const { return mode.has(saveFlags[c]); }

    void clearSideBlocks(NbClass c)
    {
        std::ranges::fill(regionOf(ff.hessian.farDiagBlocks, c), Mat3{});
        std::ranges::fill(regionOf(ff.hessian.groupBlocks, c), Mat3{});
    }

    // The near exception pairs are summed into the one-four class, and their gradient goes into
    // the slice shared with the torsions. This class is not extrapolated, so its expansion energy
    // is set to zero.
    void evaluateBondedGroups()
    {
        GroupPairSum sum{sumOneFourPairs(ff, xyz, derivatives)};
        sum.add(EGnbs6_12_se(ff.topology.nearExceptionPairs, xyz, {.derivatives = derivatives},
                             ff.eval.gradSlices[GradSlice::TorsionAnd14], ff));
        storeClass(ff, OneFour, sum);
        ff.eval.energy[expansionSlot(OneFour)] = 0;
    }

    /// The integrators go on using the gradients of the two inner classes.
    void leaveOut(NbClass c)
    {
        if (c >= Mid)
            clearedSlice(ff, c, derivatives);
        // Stores zero energies together with the last known pair count.
        storeClass(ff, c, {{}, work.statistics[c].pairCount});
    }

    GroupPairRequest requestFor(NbClass c)
    {
        GroupPairRequest request{derivatives};
        if (saves(c)) {
            // Has to come before any span is taken from these vectors: laying them out can move
            // their storage and leave an earlier span dangling.
            if (ff.hessian.farDiagBlocks.empty())
                ignoreStatus(getMatoms(ff), "laying out the blocks cannot fail");
            clearSideBlocks(c);
            // Zeroed here, since the kernels add to the shares and the sum over atoms later serves
            // as the energy at the saved point.
            work.saved[c].shares.assign(ff.nAtoms, {});
            request.shares = work.saved[c].shares;
            // The blocks of touching pairs lie in the Hessian itself, and do not enter the extrapolation.
            request.derivatives =
                c == Touch ? std::max(derivatives, Derivatives::Gradient) : Derivatives::Hessian;
        }
        request.gradient = clearedSlice(ff, c, request.derivatives);
        request.offDiagonal = c <= Near;
        request.diagonal = regionOf(ff.hessian.farDiagBlocks, c);
        // A saved class other than Near is asked for without the Hessian of the switching.
        request.switchedHessian = c == Near || !saves(c);
        request.groupBlocks = regionOf(ff.hessian.groupBlocks, c);
        return request;
    }

    // Pairs each occupied cell with the cells that the steps lead to. The steps cover half of
    // space, so a pair of cells comes up once. Partners outside the grid are dropped, while empty
    // ones are handed on with `noEntry` as their head.
    GroupPairSum sumStencil(CellKernel kernel, std::span<const CellStep> steps,
                            const GroupPairRequest& request)
    {
        const SortGrid& grid = work.grid;
        GroupPairSum sum;
        for (int cell = 0; cell < grid.cellCount(); ++cell) {
            if (grid.cellHead[cell] == noEntry)
                continue;
            const CellPlace place = grid.placeOf(cell);
            work.heads.clear();
            for (const CellStep& step : steps)
                if (const int partner = grid.partnerOf(place, step); partner != noCell)
                    work.heads.push_back(grid.cellHead[partner]);
            sum.add(kernel(grid, grid.cellHead[cell], work.heads, xyz, request, ff));
        }
        return sum;
    }

    GroupPairSum sumClass(NbClass c, const GroupPairRequest& request)
    {
        // With any other far method than the direct one, the two inner classes contribute nothing
        // here.
        if (c <= Near && farMethodOf(ff) != FarMethod::Direct)
            return {};
        // Touching groups are cut off as near ones are: only their Hessian blocks lie elsewhere.
        if (c == Touch)
            return EGnb6_12s_e_GroupPairList(work.touchGroupPairs, xyz, request, ff);
        if (c == Near)
            return EGnb6_12s_e_GridPairList(GridEntries::Near, xyz, request, ff);
        if (c == Mid)
            return sumStencil(EGnb6_12s_e_GridPair, work.stencil->withVdw, request);
        // The far class is two stencils with two kernels: cells wholly within the unswitched
        // range, and cells that need switching. Both add to the same gradient slice and shares.
        GroupPairSum sum = sumStencil(EGnb_e_GridPair, work.stencil->unswitched, request);
        sum.add(sumStencil(EGnb_e_GridPair_noH_partE, work.stencil->switched, request));
        return sum;
    }

    // The copies are made after the sum is stored, when the gradient slice is complete. Non-empty
    // saved coordinates are also what tells run() later that the class can be extrapolated.
    void evaluate(NbClass c)
    {
        const GroupPairSum sum = sumClass(c, requestFor(c));
        storeClass(ff, c, sum);
        if (saves(c)) {
            work.saved[c].xyz.assign(xyz.begin(), xyz.end());
            work.saved[c].gradient = ff.eval.gradSlices[sliceOf(c)];
            work.saved[c].virial = sum.virial;
        }
    }

    // Second-order expansion about the saved point: E + g·d + d·Hd/2 for the energy and g + Hd for
    // the gradient. In one dimension, with g = 2, H = 4 and d = 0.1, the change is 0.4, the energy
    // grows by (2 + 0.2) * 0.1 = 0.22 and the gradient becomes 2.4.
    void extrapolate(NbClass c)
    {
        const SavedClass& saved = work.saved[c];
        const std::span<const Mat3> diagonal = regionOf(ff.hessian.farDiagBlocks, c);
        const PeriodicBox box = PeriodicBox::of(ff); // a molecule carried back into the box has not moved
        std::vector<Vec3>&displacements = work.displacements, &changes = work.gradientChanges;
        displacements.resize(ff.nAtoms);
        changes.resize(ff.nAtoms);
        for (int atom = 0; atom < ff.nAtoms; ++atom) {
            displacements[atom] = box.nearestImage(xyz[atom] - saved.xyz[atom]);
            changes[atom] = diagonal.empty() ? Vec3{} : diagonal[atom] * displacements[atom];
        }
        // Needs the displacements of all atoms, as a block couples two of them, and adds to the
        // changes that the loop above has set. It cannot be merged into that loop.
        const long long coupled = addCouplings(ff, c, displacements, changes);

        GridClassStatistics& statistics = work.statistics[c];
        GroupPairSum sum{{.virial = saved.virial}, c == Near ? coupled : statistics.pairCount};
        const std::span<Vec3> gradient = clearedSlice(ff, c, derivatives);
        for (int atom = 0; atom < ff.nAtoms; ++atom) {
            // Adds up the energy at the saved point from the shares. What the displacement adds to
            // it is kept apart, in the expansion slot.
            sum.add(PairEnergy{saved.shares[atom].elec, saved.shares[atom].vdw});
            ff.eval.energy[expansionSlot(c)] +=
                dot(saved.gradient[atom] + 0.5 * changes[atom], displacements[atom]);
            if (!gradient.empty())
                gradient[atom] = saved.gradient[atom] + changes[atom];
        }
        storeClass(ff, c, sum);
        // The size of the gradient's change serves as the measure of how uncertain the
        // extrapolation is.
        std::tie(statistics.largestUncertainty, statistics.meanUncertainty) = largestAndMean(changes);
        std::tie(statistics.largestDisplacement, statistics.meanDisplacement) = largestAndMean(displacements);
    }

    std::span<const Vec3> xyz;
    CalcMode mode;
    _MMFFprops& ff;
    GridWork& work;
    Derivatives derivatives;
};

} // namespace

Status calcEGnbGridCut(std::span<const Vec3> xyz, CalcMode mode, _MMFFprops& ff)
{
    if (farMethodOf(ff) == FarMethod::Multipoles) {
        ZQ_printf("Multipole expansion not valid with NB-cuttofs");
        return ff.eval.failure = Status::Failed;
    }
    try {
        // Made at the first call and then kept, so a change of the ranges or of the cell width has
        // no effect while an old stencil is there.
        if (GridWork& work = ff.gridWork.get(); !work.stencil)
            work.stencil = makeStencil(work.grid, ff);
    } catch (const std::bad_alloc&) {
        ZQ_printf(" no room for relative cell lists");
        return ff.eval.failure = Status::OutOfMemory;
    }
    CutoffGridPass(xyz, mode, ff).run();
    if (farMethodOf(ff) == FarMethod::Dropped) {
        ZQ_printf("DEBUG: farmpm==2 not yet implemented!\n");
        return ff.eval.failure = Status::Failed;
    }
    return Status::Ok;
}

} // namespace zq
