// Keeping the cut-off grid in step with the atoms between evaluations.

#include "mechanics3/nonbonded/grid/grid_drivers.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/nonbonded/grid/grid_work.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zq {
namespace {

using GridPairs = BlockHessian::GridPairs;

/// How far, in cell widths, a group may lie outside its cell. It keeps one on a face from hopping.
constexpr double cellHysteresis = 0.01;
/// Below this Hessian pair level a change of the touch class is not reported.
constexpr int touchReportLevel = 4;

/// The groups of a molecule are consecutive.
bool isWholeMolecule(std::span<const ChargeGroup> groups, int group)
{
    const auto sharesMolecule = [&](int other) {
        return other >= 0 && other < std::ssize(groups) && groups[other].fragment == groups[group].fragment;
    };
    return !sharesMolecule(group - 1) && !sharesMolecule(group + 1);
}

/// Answers the cell that the group now belongs in.
int placeGroup(const SortGrid& grid, std::span<ChargeGroup> groups, int index, std::span<Vec3> xyz)
{
    ChargeGroup& group = groups[index];
    group.centre = centreOf(group, xyz);
    const Vec3 shift = grid.shiftInside(group.centre, cellHysteresis * grid.width);
    const Vec3 inside = group.centre + shift;
    CellPlace place = grid.nearestPlace(inside);

    // Bonded terms take no image, so part of a molecule must stay where it is.
    if (shift != Vec3{} && isFinite(shift) && isWholeMolecule(groups, index)) {
        for (Vec3& atom : xyz.subspan(group.first, group.size()))
            atom += shift;
        group.centre = inside;
        return grid.cellAt(place);
    }
    const int cell = grid.entryCell[index];
    const Vec3 away = inside - grid.centreOfCell(cell);
    for (int axis = 0; axis < 3; ++axis)
        if (std::abs(away[axis]) < (0.5 + cellHysteresis) * grid.width)
            place[axis] = grid.placeOf(cell)[axis];
    return grid.cellAt(place);
}

/// Gives each near pair of a new list the blocks that it had in the old one: the last Hessian and a saved
/// near class are still in use. The blocks are symmetric, so only their order depends on which group leads.
void inheritBlocks(_MMFFprops& ff, const GridPairs& old, std::vector<int>& rowOfGroup)
{
    const std::vector<ChargeGroup>& groups = ff.mol->chargeGroups.groups;
    rowOfGroup.assign(groups.size(), -1);
    for (int row = 0; row < std::ssize(old.rowGroup); ++row)
        rowOfGroup[old.rowGroup[row]] = row;

    const auto oldBlocks = [&](int a, int b) -> const Mat3* {
        if (const int row = rowOfGroup[a]; row >= 0)
            for (int e = old.rowStart[row]; e < old.rowStart[row + 1]; ++e)
                if (old.entries[e].group == b && !old.entries[e].touch)
                    return &old.blocks[old.entries[e].firstBlock];
        return nullptr;
    };
    forEachGridEntry(ff, [&](int a, const GridPairs::Entry& entry, std::span<Mat3> blocks) {
        const int rows = groups[a].size(), columns = groups[entry.group].size();
        if (const Mat3* same = oldBlocks(a, entry.group))
            std::copy_n(same, blocks.size(), blocks.begin());
        else if (const Mat3* turned = oldBlocks(entry.group, a))
            for (int k = 0; k < rows * columns; ++k)
                blocks[k] = turned[k % columns * rows + k / columns];
        else
            std::ranges::fill(blocks, Mat3{});
    });
}

PairList touchingGroups(_MMFFprops& ff)
{
    PairList pairs;
    forEachGridEntry(ff, [&](int group, const GridPairs::Entry& entry, std::span<Mat3>) {
        if (entry.touch)
            pairs.append(group, entry.group);
    });
    pairs.sort();
    return pairs;
}

void listTouchingAtoms(_MMFFprops& ff, const PairList& groupPairs)
{
    const std::vector<ChargeGroup>& groups = ff.mol->chargeGroups.groups;
    PairList& atomPairs = ff.pairs.nbPairLists[NbClass::Touch];
    atomPairs.clear();
    for (auto [a, b] : groupPairs)
        for (int i = groups[a].first; i <= groups[a].last; ++i)
            for (int j = groups[b].first; j <= groups[b].last; ++j)
                atomPairs.append(i, j);
    atomPairs.sort();
    ++ff.pairs.version;
    if (ff.hessian.map.exists())
        ff.hessian.mapIsStale = true;
}

} // namespace

int resortCutGrid2(_MMFFprops& ff, std::span<Vec3> xyz)
{
    SortGrid& grid = ff.gridWork.get().grid;
    int moved = 0;
    for (int cell = 0; cell < grid.cellCount(); ++cell) {
        grid.forEachEntry(grid.cellHead[cell], [&](int group) {
            if (const int target = placeGroup(grid, ff.mol->chargeGroups.groups, group, xyz);
                target != cell) {
                grid.moveEntry(group, target);
                ++moved;
            }
        });
    }
    if (ff.printLevel >= 4 && moved > 0)
        ZQ_printf("  Moved %d groups among cells (2)\n", moved);
    return moved;
}

int resortGrid2TouchNear(_MMFFprops& ff, std::span<const Vec3> xyz, bool, int* changed)
{
    GridWork& work = ff.gridWork.get();
    refreshGroups(ff, xyz);
    const auto atomPairs =
        EGnb6_12s_e_GridNear_sort(ff.ranges.touch, work.grid, xyz, {}, &work.spareList, ff).pairCount;
    work.spareList.blocks.resize(atomPairs);
    std::swap(ff.hessian.gridPairs, work.spareList);
    inheritBlocks(ff, work.spareList, work.rowOfGroup);

    PairList touching = touchingGroups(ff);
    const bool differs = touching != work.touchGroupPairs;
    if (differs) {
        work.touchGroupPairs = std::move(touching);
        listTouchingAtoms(ff, work.touchGroupPairs);
    }
    if (changed)
        *changed = differs && ff.hessian.hessPairLevel >= touchReportLevel;
    return static_cast<int>(atomPairs);
}

} // namespace zq
