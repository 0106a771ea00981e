// Touching cells make the near class. For the rest each cell walks the tree: a node that is small for its
// distance is far, and the cells that remain are mid-range. Two cells need not see each other alike, so each
// takes half the energy of what it meets and the gradient of its own atoms.
//
// The tree sums the energy and gradient only. Its Hessian is the one that pair lists give: the pairs are kept
// in lists by distance as on that path, move between them by the same bounds, and add the same blocks, so
// that a minimization takes the same steps on either path.

#include "mechanics3/nonbonded/grid/grid_drivers.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/nonbonded/grid/cell_classes.hpp"
#include "mechanics3/nonbonded/grid/grid_work.hpp"
#include "mechanics3/nonbonded/grid/multipole.hpp"
#include "mechanics3/nonbonded/pair_classes.hpp"

#include <algorithm>

namespace zq {
namespace {

constexpr double radiusPerWidth = 1.73 / 2; ///< of the sphere around a cube

void regroup(SortGrid& grid, _MMFFprops& ff)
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

/// The 1-4 pairs give their blocks as on the pair lists.
Derivatives oneFourDerivatives(CalcMode mode, const _MMFFprops& ff)
{
    const bool withHessian = ff.hessian.hessPairLevel >= lowestPairHessianLevel;
    return std::min(mode.derivatives(), withHessian ? Derivatives::Hessian : Derivatives::Gradient);
}

/// The pair lists serve the Hessian, and only once there is a Hessian map to fill.
bool keepsPairLists(const _MMFFprops& ff)
{
    return ff.hessian.map.exists() || ff.hessian.mapIsStale;
}

} // namespace

void calcEGnbGrid(std::span<const Vec3> xyz, CalcMode mode, _MMFFprops& ff)
{
    const Derivatives derivatives = std::min(mode.derivatives(), Derivatives::Gradient);
    SortGrid& grid = ff.gridWork.get().grid;
    refreshGroups(ff, xyz);
    if (mode.has(CalcFlag::Reclassify))
        regroup(grid, ff);
    if (keepsPairLists(ff) && (mode.wantsHessian() || mode.has(CalcFlag::Reclassify))) {
        CalcMode listed = mode;
        listed.set(CalcFlag::SkipTorsions);
        calcHnbPairs(xyz, listed, ff);
    }

    if (!mode.has(CalcFlag::SkipTorsions))
        storeClass(ff, NbClass::OneFour, {sumOneFourPairs(ff, xyz, oneFourDerivatives(mode, ff))});
    clearedSlice(ff, NbClass::Touch, derivatives);
    storeClass(ff, NbClass::Touch, {});

    const PairList& exceptions = ff.topology.nearExceptionPairs;
    const std::span<Vec3> gradient = clearedSlice(ff, NbClass::Near, derivatives);
    GroupPairSum near{EGnbs6_12_se(exceptions, xyz, {.derivatives = derivatives}, gradient, ff),
                      exceptions.size()};
    near.add(EGnb6_12s_e_GridNear(grid, xyz, {derivatives, gradient}, ff));
    storeClass(ff, NbClass::Near, near);

    TreeWalk(xyz, derivatives, ff).run();
}

} // namespace zq
