// Space cut into cubic cells, each with a linked list of the charge groups whose centres lie in it, and an
// oct-tree of coarser cells above them. Moving a group costs a few writes and no allocation.
#pragma once

#include "mechanics3/nonbonded/grid/expansion.hpp"

#include <zqmin/export.h>
#include <zqmin/records/bulk_system.hpp>
#include <zqmin/records/status.hpp>

#include <array>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace zq {

inline constexpr int noEntry = -1, noCell = -1, noNode = -1;

/// A place in the grid, or the way from one to another, in cells along x, y and z.
using CellPlace = std::array<int, 3>;

/// A block of cells, numbered with x running fastest.
struct CellBlock {
    CellPlace cells{};

    int cellCount() const { return cells[0] * cells[1] * cells[2]; }
    int cellAt(CellPlace place) const { return place[0] + cells[0] * (place[1] + cells[1] * place[2]); }
    CellPlace placeOf(int cell) const
    {
        return {cell % cells[0], cell / cells[0] % cells[1], cell / (cells[0] * cells[1])};
    }
};

struct OctNode {
    Vec3 centre;
    std::array<int, 8> child{noNode, noNode, noNode, noNode, noNode, noNode, noNode, noNode};
    int parent = noNode;
    bool opened = false; ///< during the walk for a cell: it holds a cell that no expansion may stand in for

    Vec3 expCentre;          ///< about which the charges below it are expanded
    double chargeWeight = 0; ///< 0 when there are none
    double totalCharge = 0;
    Expansion multipole;
};

struct OctLevel : CellBlock {
    std::vector<OctNode> nodes;
};

/// An offset of a stencil that covers half of space, so that each pair of cells is met from one of them.
struct CellStep {
    CellPlace offset{};
    bool leadsBack = false; ///< half-way round a periodic box, where both cells would find each other
};

struct GridBounds {
    Vec3 lo, hi;
};

struct SortGrid : CellBlock, GridBounds {
    double width = 0;
    bool periodic = false;

    std::vector<AtomRange> entries; ///< charge groups, or single atoms
    std::vector<int> entryCell, entryNext, entryPrev;
    std::vector<int> cellHead;

    std::vector<CellStep> nearSteps; ///< to half of a cell's neighbours
    std::vector<OctLevel> levels;    ///< the root first, the cells themselves last; empty without a tree

    Vec3 extent() const { return hi - lo; }
    Vec3 centreOfCell(int cell) const;

    /// The whole edges that carry a point more than `margin` outside a periodic grid back into it.
    Vec3 shiftInside(Vec3 point, double margin = 0) const;
    /// A point outside the grid counts to the nearest cell.
    CellPlace nearestPlace(Vec3 point) const;
    int cellOf(Vec3 point) const { return cellAt(nearestPlace(point + shiftInside(point))); }

    /// noCell beyond the faces of a grid that is not periodic.
    int cellBeside(CellPlace place, CellPlace offset) const;
    /// noCell also when that cell takes this step instead.
    int partnerOf(CellPlace place, const CellStep& step) const;

    void moveEntry(int entry, int cell);
    int entryCount(int cell) const;

    /// From `head` to the end of its list. The visit may move its entry to another cell.
    template <class Visit>
    void forEachEntry(int head, Visit visit) const
    {
        for (int entry = head, next; entry != noEntry; entry = next) {
            next = entryNext[entry];
            visit(entry);
        }
    }
};

/// Turns lists of offsets into steps for one grid. In a small periodic box several offsets lead to the same
/// pair of cells; only the first of them is kept, and the neighbours come before all lists.
class StencilMaker {
public:
    explicit StencilMaker(const SortGrid& sortGrid);

    const std::vector<CellStep>& nearSteps() const { return near; }
    std::vector<CellStep> stepsFor(std::span<const CellPlace> offsets);

private:
    const SortGrid& grid;
    std::set<CellPlace> met;
    std::vector<CellStep> near;
};

/// The plain mean of the atoms.
Vec3 centreOf(AtomRange atoms, std::span<const Vec3> xyz);

/// Lays the grid over `bounds`, or over all atoms, and sorts the groups into it; without groups, the atoms.
/// A grid that is not periodic gets a margin. OutOfMemory also stands for coordinates that are not finite.
Status setupSortGrid(SortGrid& grid, std::span<const ChargeGroup> groups, std::span<const Vec3> xyz,
                     double cellWidth, const std::optional<GridBounds>& bounds, bool withTree, bool periodic);

Status cleanOctGrid(SortGrid& grid);

/// Sorts the groups or atoms anew into the cells as they lie, and answers their number.
int resortOctGridGroups(SortGrid& grid, std::span<const ChargeGroup> groups, std::span<const Vec3> xyz);

/// The most entries that any cell of the outermost layer holds.
int checkOctExtremes(const SortGrid& grid);

/// Whether the cells are the same or touch, across the faces of a periodic grid too.
bool nearCells(const SortGrid& grid, int a, int b);

} // namespace zq
