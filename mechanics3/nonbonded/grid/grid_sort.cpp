/*
 * Builds the grid of charge groups for a geometry and then has the touch and near pairs sorted
 * from it. With a boundary, the box is first made cubic and the cell width fitted to it, because
 * the grid is laid out from those two values. Work kept from an earlier grid is dropped before the
 * new one is set up, and the pairs are sorted last, from the finished cells.
 */
#include "mechanics3/nonbonded/grid/grid_sort.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/nonbonded/grid/grid_drivers.hpp"
#include "mechanics3/nonbonded/grid/grid_work.hpp"

#include <cmath>
#include <optional>

namespace zq {
namespace {

/// Makes the box a cube, and the cells as much narrower as it takes to fill it.
GridBounds fitCellsToBox(_MMFFprops& ff)
{
    Vec3& edges = ff.mol->boxEdges;
    if (edges.x != edges.y || edges.y != edges.z) {
        ZQ_printf("Require square boundary %f x %f x %f \n", edges.x, edges.y, edges.z);
        edges.x = edges.y = edges.z = (edges.x + edges.y + edges.z) / 3;
    }
    // A step that was fitted before must not count as a misfit by its rounding.
    constexpr double rounding = 1e-9;
    const double cells = edges.x / ff.ranges.gridStep;
    // An edge of 30 with a step of 4 gives 7.5 cells, so the box gets 8 cells of 3.75. The step is
    // written to the molecule's range table as well, which keeps the two in agreement.
    if (std::abs(cells - std::round(cells)) > rounding)
        ff.mol->rangeTable.gridStep = ff.ranges.gridStep = edges.x / std::ceil(cells);
    return {-0.5 * edges, 0.5 * edges};
}

void printGrid(const SortGrid& grid, const MmMolecule& m)
{
    ZQ_printf("\n Grid info\n");
    ZQ_printf("      [ %d x %d x %d ], cell width=\n", grid.cells[0], grid.cells[1], grid.cells[2]);
    ZQ_printf("      x = { %7.3f .. %7.3f}\n", grid.lo.x, grid.hi.x);
    ZQ_printf("      y = { %7.3f .. %7.3f}\n", grid.lo.y, grid.hi.y);
    ZQ_printf("      z = { %7.3f .. %7.3f}\n", grid.lo.z, grid.hi.z);
    for (int cell = 0; cell < grid.cellCount(); ++cell) {
        if (grid.cellHead[cell] == noEntry)
            continue;
        const auto [x, y, z] = grid.placeOf(cell);
        ZQ_printf("DEBUG:  cell [%3d %3d %3d] %3d :", x, y, z, grid.entryCount(cell));
        grid.forEachEntry(grid.cellHead[cell], [&](int group) {
            ZQ_printf(" %4s(%d)", m.labels[grid.entries[group].first].c_str(), group + 1);
        });
        ZQ_printf("\n");
    }
    ZQ_printf("DEBUG: total --- --- ---  %3d\n", static_cast<int>(grid.entries.size()));
}

} // namespace

Status sortGridClasses(_MMFFprops& ff, std::span<const Vec3> xyz)
{
    const std::vector<ChargeGroup>& groups = ff.mol->chargeGroups.groups;
    // Nothing has been changed yet when this check fails.
    if (groups.empty() || groups.back().last != ff.nAtoms - 1)
        return Status::Failed;

    const Boundary boundary = ff.runFlags2.boundary();
    std::optional<GridBounds> bounds;
    if (boundary != Boundary::Vacuum)
        bounds = fitCellsToBox(ff);

    // This also empties the remembered touch pairs, so the sorting at the end takes whatever
    // touches as a change and lists its atoms anew.
    ff.gridWork.reset();
    ignoreStatus(initOffDiagGridVars(ff), "clearing the pair lists cannot fail");
    SortGrid& grid = ff.gridWork.get().grid;
    const Status status = setupSortGrid(grid, groups, xyz, ff.ranges.gridStep, bounds, !usesCutoffGrid(ff),
                                        boundary == Boundary::Periodic);
    if (failed(status))
        return status;
    if (ff.printLevel >= 4)
        printGrid(grid, *ff.mol);

    // The `1LL` widens the product: 100000 atoms make 4999950000 pairs, more than a 32-bit int
    // holds.
    ff.pairs.nbPairTotal = ff.nAtoms * (ff.nAtoms - 1LL) / 2 - ff.topology.shortRangePairs.size();
    resortGrid2TouchNear(ff, xyz, true, nullptr);
    return Status::Ok;
}

} // namespace zq
