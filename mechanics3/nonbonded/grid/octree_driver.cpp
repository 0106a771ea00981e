// Touching cells make the near class. For the rest each cell walks the tree: a node that is small for its
// distance is far, and the cells that remain are mid-range. Two cells need not see each other alike, so each
// takes half the energy of what it meets and the gradient of its own atoms.
//
// For a Hessian the near class is taken from the list of groups in touching cells, which follows the cells:
// its touching pairs have blocks in the Hessian map, the others blocks of their own in the list. The pairs
// evaluated cell by cell add diagonal blocks to their own atoms only, bounded so that the Hessian curves no
// less than the energy: the plain diagonal blocks of attracting pairs can curve it downward at a minimum.

#include "mechanics3/nonbonded/grid/grid_drivers.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/nonbonded/grid/cell_classes.hpp"
#include "mechanics3/nonbonded/grid/grid_work.hpp"
#include "mechanics3/nonbonded/grid/multipole.hpp"

#include <algorithm>

namespace zq {
namespace {

constexpr double radiusPerWidth = 1.73 / 2; ///< of the sphere around a cube

/// The diagonal blocks that the pairs of a class add; one region of N blocks for each class.
std::span<Mat3> diagonalRegion(_MMFFprops& ff, NbClass c)
{
    const std::size_t size = ff.hessian.farDiagBlocks.size() / nbClassCount;
    return std::span(ff.hessian.farDiagBlocks).subspan(static_cast<int>(c) * size, size);
}

void regroup(SortGrid& grid, _MMFFprops& ff, std::span<const Vec3> xyz)
{
    int moved = 0;
    for (int cell = 0; cell < grid.cellCount(); ++cell) {
        grid.forEachEntry(grid.cellHead[cell], [&](int group) {
            if (const int target = grid.cellOf(ff.mol->chargeGroups.groups[group].centre); target != cell) {
                grid.moveEntry(group, target);
                ++moved;
            }
        });
    }
    if (ff.printLevel >= 4 && moved > 0)
        ZQ_printf("  Moved %d groups among cells\n", moved);
    // The touching pairs are sorted out anew even when no group moved, and the Hessian map follows them.
    resortGrid2TouchNear(ff, xyz, false, nullptr);
}

/// The touching pairs with blocks in the map, the others with blocks in the list; all count as near.
GroupPairSum sumNearWithBlocks(std::span<const Vec3> xyz, std::span<Vec3> gradient, _MMFFprops& ff)
{
    GroupPairRequest request{Derivatives::Hessian, gradient};
    request.diagonal = diagonalRegion(ff, NbClass::Near);
    request.offDiagonal = true;
    GroupPairSum sum = EGnb6_12s_e_GroupPairList(ff.gridWork.get().touchGroupPairs, xyz, request, ff);
    sum.add(EGnb6_12s_e_GridPairList(GridEntries::Near, xyz, request, ff));
    return sum;
}

class TreeWalk {
public:
    TreeWalk(std::span<const Vec3> coordinates, Derivatives derivatives, _MMFFprops& record)
        : xyz(coordinates), ff(record), work(ff.gridWork.get()), grid(work.grid), method(farMethodOf(ff)),
          finest(static_cast<int>(grid.levels.size()) - 1), midRequest{derivatives,
                                                                       clearedSlice(ff, NbClass::Mid,
                                                                                    derivatives)},
          farRequest{derivatives, clearedSlice(ff, NbClass::Far, derivatives)}
    {
        midRequest.ownSideOnly = farRequest.ownSideOnly = true;
        if (derivatives == Derivatives::Hessian) {
            midRequest.diagonal = ff.hessian.midDiagBlocks;
            farRequest.diagonal = diagonalRegion(ff, NbClass::Far);
            midRequest.boundedDiagonal = farRequest.boundedDiagonal = true;
        }
    }

    void run()
    {
        if (method == FarMethod::Multipoles)
            generateMultipoles(grid, xyz, ff.partialCharges);
        findBondedCells();
        for (cell = 0; finest > 0 && cell < grid.cellCount(); ++cell)
            if (grid.cellHead[cell] != noEntry)
                evaluateCell();
        // The Coulomb energy of a cluster falls as the inverse of its size, which settles its virial.
        if (method == FarMethod::Multipoles)
            far.virial = -far.elec;
        storeClass(ff, NbClass::Mid, mid);
        storeClass(ff, NbClass::Far, far);
    }

private:
    const OctNode& leaf() const { return grid.levels[finest].nodes[cell]; }
    double radiusAt(int level) const { return radiusPerWidth * grid.width * (1 << (finest - level)); }

    /// An expansion cannot leave out the bonded groups, so the rare ones that lie apart must be mid-range.
    void findBondedCells()
    {
        work.bondedCells.clear();
        for (auto [a, b] : ff.topology.bondedGroupPairs) {
            const int cellA = grid.entryCell[a], cellB = grid.entryCell[b];
            if (!nearCells(grid, cellA, cellB))
                work.bondedCells.insert(work.bondedCells.end(), {{cellA, cellB}, {cellB, cellA}});
        }
        std::ranges::sort(work.bondedCells);
    }

    void setOpenedAbove(int node, bool opened)
    {
        for (int level = finest; node != noNode && grid.levels[level].nodes[node].opened != opened; --level) {
            grid.levels[level].nodes[node].opened = opened;
            node = grid.levels[level].nodes[node].parent;
        }
    }

    void setOpened(bool opened)
    {
        const CellPlace place = grid.placeOf(cell);
        for (int k = 0; k < 27; ++k)
            if (const int beside = grid.cellBeside(place, {k % 3 - 1, k / 3 % 3 - 1, k / 9 - 1});
                beside != noCell)
                setOpenedAbove(beside, opened);
        for (auto [own, bonded] :
             std::ranges::equal_range(work.bondedCells, cell, {}, &std::pair<int, int>::first))
            setOpenedAbove(bonded, opened);
    }

    void evaluateCell()
    {
        work.heads.clear();
        work.farHeads.clear();
        local = {};
        setOpened(true);
        descend(0, grid.levels[0].nodes[0]);
        setOpened(false);

        const int head = grid.cellHead[cell];
        mid.add(EGnb6_12s_e_GridPair(grid, head, work.heads, xyz, midRequest, ff));
        if (method == FarMethod::Direct)
            far.add(EGnb6_12s_e_GridPair(grid, head, work.farHeads, xyz, farRequest, ff));
        else if (method == FarMethod::Multipoles)
            far.elec += L2P(grid, head, leaf().expCentre, local, xyz, ff.partialCharges, farRequest);
    }

    void descend(int parentLevel, const OctNode& parent)
    {
        const int level = parentLevel + 1;
        const double farFrom = radiusAt(finest) + (1 + ff.ranges.gridAlpha) * radiusAt(level);
        for (int index : parent.child) {
            if (index == noNode)
                continue;
            const OctNode& node = grid.levels[level].nodes[index];
            if (!node.opened && distance(node.centre, leaf().centre) >= farFrom)
                takeAsFar(level, index);
            else if (level < finest)
                descend(level, node);
            else if (grid.cellHead[index] != noEntry && !nearCells(grid, cell, index))
                work.heads.push_back(grid.cellHead[index]);
        }
    }

    void takeAsFar(int level, int index)
    {
        const OctNode& node = grid.levels[level].nodes[index];
        if (method == FarMethod::Multipoles) {
            ++far.pairCount;
            if (node.chargeWeight != 0) {
                Expansion translated;
                M2L(node.multipole, translated, leaf().expCentre - node.expCentre);
                local.add(translated);
            }
        } else if (method == FarMethod::Direct) {
            if (level < finest)
                allLeafs(level, node, grid, work.farHeads);
            else if (grid.cellHead[index] != noEntry)
                work.farHeads.push_back(grid.cellHead[index]);
        }
    }

    std::span<const Vec3> xyz;
    _MMFFprops& ff;
    GridWork& work;
    SortGrid& grid;
    FarMethod method;
    int finest;
    GroupPairRequest midRequest, farRequest;
    GroupPairSum mid, far;

    int cell = 0;    ///< the one being walked for
    Expansion local; ///< the potential of its far nodes
};

} // namespace

void calcEGnbGrid(std::span<const Vec3> xyz, CalcMode mode, _MMFFprops& ff)
{
    const bool withHessian = mode.wantsHessian() && ff.hessian.hessPairLevel >= lowestPairHessianLevel &&
                             !ff.hessian.farDiagBlocks.empty();
    const Derivatives derivatives =
        std::min(mode.derivatives(), withHessian ? Derivatives::Hessian : Derivatives::Gradient);

    SortGrid& grid = ff.gridWork.get().grid;
    refreshGroups(ff, xyz);
    if (mode.has(CalcFlag::Reclassify))
        regroup(grid, ff, xyz);
    if (withHessian) {
        std::ranges::fill(ff.hessian.midDiagBlocks, Mat3{});
        std::ranges::fill(ff.hessian.farDiagBlocks, Mat3{});
    }

    if (!mode.has(CalcFlag::SkipTorsions))
        storeClass(ff, NbClass::OneFour, {sumOneFourPairs(ff, xyz, derivatives)});
    clearedSlice(ff, NbClass::Touch, derivatives);
    storeClass(ff, NbClass::Touch, {});

    const PairList& exceptions = ff.topology.nearExceptionPairs;
    const std::span<Vec3> gradient = clearedSlice(ff, NbClass::Near, derivatives);
    GroupPairSum near{EGnbs6_12_se(exceptions, xyz, {.derivatives = derivatives}, gradient, ff),
                      exceptions.size()};
    near.add(withHessian ? sumNearWithBlocks(xyz, gradient, ff)
                         : EGnb6_12s_e_GridNear(grid, xyz, {derivatives, gradient}, ff));
    storeClass(ff, NbClass::Near, near);

    TreeWalk(xyz, derivatives, ff).run();
}

} // namespace zq
