/*
 * Cuts a box into cubic cells and threads charge groups, or single atoms, through them as doubly
 * linked lists, with an optional tree of coarser cells on top. setupSortGrid runs the steps in a
 * fixed order: the cell layout first, since sorting needs it, then the lists, the tree and last
 * the neighbour steps. Afterwards moveEntry and resortOctGridGroups change only the entries and
 * their lists, while cells, tree and steps stay as laid out. A failed setup leaves the grid empty.
 */
#include "mechanics3/nonbonded/grid/sort_grid.hpp"

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <new>

namespace zq {
namespace {

constexpr int marginLayers = 3;
// Fifteen levels reach 2^14 = 16384 cells along the longest axis.
constexpr int mostLevels = 15;
// A few hundred megabytes of cells, or three gigabytes of tree. Only stray atoms ask for more.
constexpr double mostCells = 1 << 26, mostLeaves = 1 << 22;

// One of each two opposite neighbours, 13 of the 26: no offset here is the negative of another. If
// every cell looks only this way, each touching pair is met once.
constexpr CellPlace halfShell[] = {{1, 0, 0},   {1, 1, 0},  {0, 1, 0}, {-1, 1, 0}, {0, 0, 1},
                                   {1, 0, 1},   {1, 1, 1},  {0, 1, 1}, {-1, 1, 1}, {-1, 0, 1},
                                   {-1, -1, 1}, {0, -1, 1}, {1, -1, 1}};

GridBounds boundsOf(std::span<const Vec3> xyz)
{
    // Starting from the first point keeps the origin from stretching the box when all points lie
    // away from it.
    GridBounds bounds = xyz.empty() ? GridBounds{} : GridBounds{xyz[0], xyz[0]};
    for (Vec3 point : xyz) {
        for (int axis = 0; axis < 3; ++axis) {
            bounds.lo[axis] = std::min(bounds.lo[axis], point[axis]);
            bounds.hi[axis] = std::max(bounds.hi[axis], point[axis]);
        }
    }
    return bounds;
}

/// False when there would be too many cells.
bool layOutCells(SortGrid& grid, const GridBounds& bounds)
{
    // The counts stay floating-point until they have passed the limit, so a huge extent over a
    // small width cannot overflow an int.
    Vec3 counts;
    for (int axis = 0; axis < 3; ++axis) {
        double extent = bounds.hi[axis] - bounds.lo[axis];
        if (!grid.periodic)
            extent = grid.width > 0.1 * extent ? 1.1 * extent : extent + 0.7 * grid.width;
        grid.lo[axis] = (bounds.lo[axis] + bounds.hi[axis]) / 2 - extent / 2;
        grid.hi[axis] = grid.lo[axis] + extent;
        // The 1e-4 saves a whole cell that rounding would lose, as when 20 / 4 comes out just
        // below 5. Without periodicity an extent of 20 at width 4 grows to 22 and gets trunc(5.5)
        // + 3 = 8 cells, which reach past hi. A periodic extent of 22 gets 5 cells, and
        // nearestPlace counts the last 2 to the fifth.
        counts[axis] =
            std::max(std::trunc(extent / grid.width + 1e-4) + (grid.periodic ? 0 : marginLayers), 1.0);
    }
    // Negated so that a NaN, which fails every such comparison, is refused along with a width of
    // zero or less.
    if (!(grid.width > 0 && counts.x * counts.y * counts.z <= mostCells))
        return false;
    grid.cells = {static_cast<int>(counts.x), static_cast<int>(counts.y), static_cast<int>(counts.z)};
    return true;
}

// Turns only a failed allocation into false; other exceptions pass through.
template <class Allocate>
bool fits(Allocate allocate)
{
    try {
        allocate();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Halving a place gives its parent, and the remainders give the child slot: fine (3, 2, 1) goes to
// coarse (1, 1, 0), slot 4 + 0 + 1 = 5.
void linkLevels(OctLevel& coarse, OctLevel& fine)
{
    for (int node = 0; node < fine.cellCount(); ++node) {
        const auto [x, y, z] = fine.placeOf(node);
        const int parent = coarse.cellAt({x / 2, y / 2, z / 2});
        fine.nodes[node].parent = parent;
        coarse.nodes[parent].child[4 * (z % 2) + 2 * (y % 2) + x % 2] = node;
        coarse.nodes[parent].centre += fine.nodes[node].centre;
    }
    // Parents at an odd edge have fewer than eight children, so the sum is divided by those
    // present. There is at least one, because coarse counts are the fine ones halved and rounded
    // up.
    for (OctNode& node : coarse.nodes)
        node.centre /= static_cast<double>(std::ssize(node.child) - std::ranges::count(node.child, noNode));
}

Status buildTree(SortGrid& grid)
{
    // Each level halves the counts, rounding up, until one cell is left: a longest axis of 5 gives
    // bit_width(4) = 3 and so 4 levels, with 5, 3, 2 and 1 cells along it.
    const int levelCount = 1 + static_cast<int>(std::bit_width(std::ranges::max(grid.cells) - 1u));
    if (levelCount > mostLevels) {
        ZQ_printf(" ERROR: Ran out of memory generating Oct Tree. Too many levels\n");
        return Status::OutOfMemory;
    }
    if (grid.cellCount() > mostLeaves || !fits([&] { grid.levels.resize(levelCount); })) {
        ZQ_printf(" ERROR: Ran out of memory generating Oct Tree\n");
        return Status::OutOfMemory;
    }
    CellPlace cells = grid.cells;
    for (int l = levelCount - 1; l >= 0; --l) {
        OctLevel& level = grid.levels[l];
        level.cells = cells;
        if (!fits([&] { level.nodes.resize(level.cellCount()); })) {
            ZQ_printf(" ERROR: Ran out of memory createing level %d of Oct-grid\n", l + 1);
            return Status::OutOfMemory;
        }
        for (int& count : cells)
            count = (count + 1) / 2;
    }
    for (int cell = 0; cell < grid.cellCount(); ++cell)
        grid.levels.back().nodes[cell].centre = grid.centreOfCell(cell);
    // From the finest level up, since a parent's centre is the mean of child centres that must
    // already be final.
    for (int l = levelCount - 1; l > 0; --l)
        linkLevels(grid.levels[l - 1], grid.levels[l]);
    return Status::Ok;
}

// Puts the entry at the head of the cell's list and overwrites its old links, so it must not be in
// a list at this point.
void pushEntry(SortGrid& grid, int entry, int cell)
{
    const int head = grid.cellHead[cell];
    grid.entryCell[entry] = cell;
    grid.entryNext[entry] = head;
    grid.entryPrev[entry] = noEntry;
    if (head != noEntry)
        grid.entryPrev[head] = entry;
    grid.cellHead[cell] = entry;
}

// The remainder of a negative index is not positive in C++, hence the added count: -1 among 5
// cells gives (-1 + 5) % 5 = 4.
int wrapped(int index, int count)
{
    return index >= 0 && index < count ? index : (index % count + count) % count;
}

} // namespace

Vec3 SortGrid::centreOfCell(int cell) const
{
    const auto [x, y, z] = placeOf(cell);
    return lo + width * Vec3{x + 0.5, y + 0.5, z + 0.5};
}

Vec3 SortGrid::shiftInside(Vec3 point, double margin) const
{
    Vec3 shift;
    for (int axis = 0; periodic && axis < 3; ++axis) {
        const double edge = hi[axis] - lo[axis];
        // With faces at 0 and 10, a point at 23 has floor(2.3) = 2 and is shifted by -20 to 3; one
        // at -1 is shifted by +10 to 9. An axis without length is skipped, as it would divide by
        // zero.
        if (edge > 0 && (point[axis] < lo[axis] - margin || point[axis] > hi[axis] + margin))
            shift[axis] = -edge * std::floor((point[axis] - lo[axis]) / edge);
    }
    return shift;
}

CellPlace SortGrid::nearestPlace(Vec3 point) const
{
    CellPlace place;
    for (int axis = 0; axis < 3; ++axis) {
        const double along = (point[axis] - lo[axis]) / width;
        // Compared before the cast, so a point very far outside cannot overflow the int.
        place[axis] = along >= cells[axis] ? cells[axis] - 1 : along > 0 ? static_cast<int>(along) : 0;
    }
    return place;
}

int SortGrid::cellBeside(CellPlace place, CellPlace offset) const
{
    for (int axis = 0; axis < 3; ++axis) {
        place[axis] += offset[axis];
        if (periodic)
            place[axis] = wrapped(place[axis], cells[axis]);
        else if (place[axis] < 0 || place[axis] >= cells[axis])
            return noCell;
    }
    return cellAt(place);
}

int SortGrid::partnerOf(CellPlace place, const CellStep& step) const
{
    const int partner = cellBeside(place, step.offset);
    // With two cells along a periodic axis each is the other's neighbour by the same step; only
    // the lower-numbered cell keeps the pair.
    return step.leadsBack && partner < cellAt(place) ? noCell : partner;
}

// Unlinks the entry before pushing it, which also works when the cell stays the same. The first
// entry of a list has no predecessor, so there the head itself is moved on.
void SortGrid::moveEntry(int entry, int cell)
{
    const int before = entryPrev[entry], after = entryNext[entry];
    (before == noEntry ? cellHead[entryCell[entry]] : entryNext[before]) = after;
    if (after != noEntry)
        entryPrev[after] = before;
    pushEntry(*this, entry, cell);
}

int SortGrid::entryCount(int cell) const
{
    int count = 0;
    forEachEntry(cellHead[cell], [&](int) { ++count; });
    return count;
}

// The members are initialised in the order of their declaration, and stepsFor already uses grid
// and met when it fills near. The zero offset counts as met, so a step that wraps round to its own
// cell is dropped.
StencilMaker::StencilMaker(const SortGrid& sortGrid)
    : grid(sortGrid), met{CellPlace{}}, near(stepsFor(halfShell))
{
}

std::vector<CellStep> StencilMaker::stepsFor(std::span<const CellPlace> offsets)
{
    std::vector<CellStep> steps;
    for (CellPlace offset : offsets) {
        CellPlace ahead, back;
        bool withinGrid = true;
        for (int axis = 0; axis < 3; ++axis) {
            ahead[axis] = wrapped(offset[axis], grid.cells[axis]);
            back[axis] = wrapped(-offset[axis], grid.cells[axis]);
            withinGrid = withinGrid && std::abs(offset[axis]) < grid.cells[axis];
        }
        // An offset and its opposite share one key, the smaller of the two wrapped places. With 2
        // cells along x and 5 along y, (1, 1, 0) and (-1, 1, 0) both give (1, 1, 0), and the
        // second is dropped. The keys stay in met, so later lists also lose what earlier ones had.
        if (grid.periodic ? met.insert(std::min(ahead, back)).second : withinGrid)
            steps.push_back({offset, grid.periodic && ahead == back});
    }
    return steps;
}

Vec3 centreOf(AtomRange atoms, std::span<const Vec3> xyz)
{
    return centroid(xyz.subspan(atoms.first, atoms.size()));
}

Status setupSortGrid(SortGrid& grid, std::span<const ChargeGroup> groups, std::span<const Vec3> xyz,
                     double cellWidth, const std::optional<GridBounds>& bounds, bool withTree, bool periodic)
{
    // Read before the reset below; it only chooses the message.
    const bool grows = !grid.cellHead.empty();
    grid = {};
    grid.width = cellWidth;
    grid.periodic = periodic;

    Status status = Status::OutOfMemory;
    // The checks stop at the first failure, so nothing is laid out over coordinates that are not
    // finite. Given bounds need not hold all atoms: cellOf wraps or clamps those outside.
    if (std::ranges::all_of(xyz, isFinite) && layOutCells(grid, bounds ? *bounds : boundsOf(xyz)) &&
        fits([&] { resortOctGridGroups(grid, groups, xyz); }))
        status = withTree ? buildTree(grid) : Status::Ok;
    else if (grows)
        ZQ_printf("ERROR: Ran out of memory in growth of sorted grid\n");
    else
        ZQ_printf(" ERROR: Ran out of memory in sorted grid\n");

    if (failed(status))
        ignoreStatus(cleanOctGrid(grid), "clean-up after the failure answered here");
    else
        grid.nearSteps = StencilMaker(grid).nearSteps();
    return status;
}

Status cleanOctGrid(SortGrid& grid)
{
    grid = {};
    return Status::Ok;
}

int resortOctGridGroups(SortGrid& grid, std::span<const ChargeGroup> groups, std::span<const Vec3> xyz)
{
    grid.entries.assign(groups.begin(), groups.end());
    for (int atom = 0; groups.empty() && atom < std::ssize(xyz); ++atom)
        grid.entries.push_back({atom, atom});

    const int count = static_cast<int>(grid.entries.size());
    grid.cellHead.assign(grid.cellCount(), noEntry);
    for (std::vector<int>* byEntry : {&grid.entryCell, &grid.entryNext, &grid.entryPrev})
        byEntry->resize(count);
    // Each entry goes to the head, so a list starts out with its highest entry first.
    for (int entry = 0; entry < count; ++entry)
        pushEntry(grid, entry, grid.cellOf(centreOf(grid.entries[entry], xyz)));
    return count;
}

int checkOctExtremes(const SortGrid& grid)
{
    int most = 0;
    for (int cell = 0; cell < grid.cellCount(); ++cell) {
        const CellPlace place = grid.placeOf(cell);
        for (int axis = 0; axis < 3; ++axis)
            if (place[axis] == 0 || place[axis] == grid.cells[axis] - 1)
                most = std::max(most, grid.entryCount(cell));
    }
    return most;
}

bool nearCells(const SortGrid& grid, int a, int b)
{
    const CellPlace from = grid.placeOf(a), to = grid.placeOf(b);
    for (int axis = 0; axis < 3; ++axis) {
        const int apart = std::abs(from[axis] - to[axis]);
        // Among 6 periodic cells, 0 and 5 are 5 = 6 - 1 apart and touch across the face.
        if (apart > 1 && !(grid.periodic && apart == grid.cells[axis] - 1))
            return false;
    }
    return true;
}

} // namespace zq
