/*
 * Classifies the cells around a given cell by how near their corners can come to it, prints the
 * result, and uses a sorted grid to gather occupied cells and to renew pair lists. The
 * classification measures offsets of the positive octant only, where both the distance formula and
 * the neighbour test hold. Mirror images are added to the lists afterwards, so that they cover
 * half of space and a pair of cells is met from one side. The two trial printers share the same
 * distance helpers and change no grid. The walks at the end read the heads of the cells, so the
 * entries must have been sorted into them before.
 */
#include "mechanics3/nonbonded/grid/cell_classes.hpp"

#include "ZQUtils/utils/output.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace zq;

namespace zq {
namespace {

constexpr int usualReach = 64; ///< cells
constexpr int cellsAround = 26;
constexpr double unbounded = 2e23;

// Starts out empty, which a negative `least` marks. That works because the values put in are
// distances, which cannot be negative.
struct Interval {
    double least = -1, most = -1;

    void include(Interval other)
    {
        // The first interval must replace the mark of -1: a plain minimum would keep it for good.
        // An interval that starts with a huge `least`, as the rim does, goes through the minimum
        // from the start.
        least = least < 0 ? other.least : std::min(least, other.least);
        most = std::max(most, other.most);
    }
};

Vec3 asVector(CellPlace offset)
{
    return {1.0 * offset[0], 1.0 * offset[1], 1.0 * offset[2]};
}

/// Between the corners of two cubes whose centres are `apart`, with no component negative.
Interval cornerDistances(Vec3 apart, double edge)
{
    Vec3 gap;
    // Per axis this is the free space between the cubes. With edge 5 and centres (10, 5, 0) apart
    // the gaps are 5, 0 and 0, so the nearest corners are 5 apart. The farthest are (15, 10, 5)
    // apart, which is 18.71.
    for (int axis = 0; axis < 3; ++axis)
        gap[axis] = std::min(apart[axis], std::abs(apart[axis] - edge));
    return {norm(gap), norm(apart + Vec3{edge, edge, edge})};
}

bool isNeighbour(CellPlace offset)
{
    // Enough only because the offsets asked about have no negative component; (-3, 0, 0) would
    // pass as well. The cell itself, at offset zero, counts as a neighbour.
    return std::ranges::max(offset) <= 1;
}

/// Visits the offsets of the positive octant, with x running fastest.
template <class Visit>
void forEachOffset(CellPlace reach, Visit visit)
{
    for (int z = 0; z < reach[2]; ++z)
        for (int y = 0; y < reach[1]; ++y)
            for (int x = 0; x < reach[0]; ++x)
                visit(CellPlace{x, y, z});
}

// Turns a length in cells into an exclusive loop bound with some cells to spare: 4.5 gives 7,
// hence offsets 0 to 6. The limit is applied while the number is still a double, so that a huge
// one never reaches the conversion to int. A NaN fails the comparison and gives 0.
int reachOf(double cells, int limit = usualReach)
{
    return cells + 3 > 0 ? static_cast<int>(std::min<double>(std::trunc(cells) + 3, limit)) : 0;
}

// Of each pair of opposite offsets just one is listed, or the cells would be paired twice. (2, 1,
// 0) also gives (-2, 1, 0), but not (2, -1, 0), which is the opposite of that. An offset with
// three components above 0 gives four entries, one with a single such component gives one.
void addMirrorImages(std::vector<CellPlace>& list, CellPlace offset)
{
    const auto [x, y, z] = offset;
    list.push_back(offset);
    if (x > 0 && (y > 0 || z > 0))
        list.push_back({-x, y, z});
    if (y > 0 && z > 0)
        list.push_back({x, -y, z});
    if (x > 0 && y > 0 && z > 0)
        list.push_back({-x, -y, z});
}

struct Summary {
    struct Class {
        int count = 0;
        Interval distances;
    };

    double cellWidth = 0, vdw2 = 0, farElect = 0;
    Class a, b, c;
    Interval rim{unbounded, 0}; ///< the far corners of the cells that reach beyond the outer range

    void print() const
    {
        const double diagonal = std::numbers::sqrt3 * cellWidth;
        ZQ_printf("\n");
        ZQ_printf("                      %4d [%7.4f .. %7.4f]\n",
                  a.count + b.count + c.count + cellsAround + 1, 0.0, c.distances.most);
        ZQ_printf(" Cells in class '*' : %4d [%7.4f .. %7.4f] touch \n", 1, 0.0, diagonal);
        ZQ_printf(" Cells in class '.' : %4d [%7.4f .. %7.4f] touch \n", cellsAround, 0.0, diagonal);
        ZQ_printf(" Cells in class 'a' : %4d [%7.4f .. %7.4f] some < %6.2f\n", a.count, a.distances.least,
                  a.distances.most, vdw2);
        ZQ_printf(" Cells in class 'b' : %4d [%7.4f .. %7.4f]             \n", b.count, b.distances.least,
                  b.distances.most);
        ZQ_printf(" Cells in class 'c' : %4d [%7.4f .. %7.4f] all  > %6.2f\n", c.count, c.distances.least,
                  c.distances.most, farElect);
        ZQ_printf(" .. bounds of 'c' %7.4f .. %7.4f\n", rim.least, rim.most);
    }
};

struct CellRanges {
    double width, vdw2, farElect, farElect2;

    Interval distancesOf(CellPlace offset) const { return cornerDistances(width * asVector(offset), width); }

    /// 'a', 'b' or 'c'; 0 for a neighbour and for a cell out of range.
    char classOf(CellPlace offset) const
    {
        // With width 5 and ranges 8, 15 and 20, offset (2,0,0) starts at 5 and is 'a', (3,0,0)
        // starts at 10 and is 'b', (4,2,0) starts at 15.81 and is 'c', and (5,0,0) starts at 20
        // and is out. Without a switching range each cell in range is 'b'.
        const double least = distancesOf(offset).least;
        if (isNeighbour(offset) || least >= (farElect2 > 0 ? farElect2 : farElect))
            return 0;
        if (farElect2 <= 0)
            return 'b';
        return least > farElect ? 'c' : vdw2 <= 0 || least > vdw2 ? 'b' : 'a';
    }
};

void printLegend(const CellRanges& ranges)
{
    ZQ_printf("\n  Near/Mid/Far grid summary\n");
    ZQ_printf("     cell width %5.2f \n", ranges.width);
    ZQ_printf("    a == some < %6.2f [has VdW forces]\n", ranges.vdw2);
    if (ranges.farElect > 0)
        ZQ_printf("    b == all  < %6.2f [no electro switching]\n", ranges.farElect);
    if (ranges.farElect2 > 0)
        ZQ_printf("    c == some < %6.2f [electro switching] \n", ranges.farElect2);
    ZQ_printf("\n");
}

void printCellLines(const CellRanges& ranges, CellPlace reach)
{
    ZQ_printf("cell: [%c,%c,%c] %8s ... %8s ... %8s \n", 'x', 'y', 'z', "min   ", "center ", "max   ");
    forEachOffset(reach, [&](CellPlace offset) {
        if (const char mark = ranges.classOf(offset)) {
            const auto [least, most] = ranges.distancesOf(offset);
            ZQ_printf("cell: [%d,%d,%d] %8.5f ... %8.5f ... %8.5f %c\n", offset[0], offset[1], offset[2],
                      least, ranges.width * norm(asVector(offset)), most, ranges.farElect2 > 0 ? mark : '*');
        }
    });
}

void printCellMap(const CellRanges& ranges, CellPlace reach)
{
    forEachOffset(reach, [&](CellPlace offset) {
        const auto [x, y, z] = offset;
        if (x == 0 && y == 0)
            ZQ_printf("\n\n--- z = %d ---", z);
        if (x == 0)
            ZQ_printf("\n  %2d : ", y);
        if (isNeighbour(offset))
            ZQ_printf("%c", offset == CellPlace{} ? '*' : '.');
        else if (const char mark = ranges.classOf(offset))
            ZQ_printf("%c", mark);
    });
}

} // namespace

void genNearRange(CellClasses& classes, double cellWidth, double vdw2, double farElect, double farElect2,
                  int level, CellPlace gridCells)
{
    const CellRanges ranges{cellWidth, vdw2, farElect, farElect2};
    CellPlace reach;
    for (int axis = 0; axis < 3; ++axis)
        reach[axis] = reachOf(farElect2 / cellWidth + 0.5, std::max(usualReach, gridCells[axis]));

    // The lists are refilled from nothing, so a second call with the same ranges gives the same
    // classes.
    classes = {};
    Summary summary{cellWidth, vdw2, farElect};
    forEachOffset(reach, [&](CellPlace offset) {
        const char mark = ranges.classOf(offset);
        if (!mark)
            return;
        auto& list = mark == 'a' ? classes.withVdw : mark == 'b' ? classes.unswitched : classes.switched;
        Summary::Class& tally = mark == 'a' ? summary.a : mark == 'b' ? summary.b : summary.c;
        const Interval distances = ranges.distancesOf(offset);
        addMirrorImages(list, offset);
        // Taken from the list and not counted up, so that the mirror images are included. They
        // need no distances of their own, being as far away as the offset they come from.
        tally.count = static_cast<int>(list.size());
        tally.distances.include(distances);
        if (distances.most > farElect2)
            summary.rim.include({distances.most, distances.most});
    });

    if (level >= 2)
        printLegend(ranges);
    if (level >= 3)
        printCellLines(ranges, reach);
    if (level == 2)
        printCellMap(ranges, reach);
    if (level >= 1)
        summary.print();
}

void allLeafs(int level, const OctNode& node, const SortGrid& grid, std::vector<int>& heads)
{
    for (int child : node.child) {
        if (child == noNode)
            continue;
        // The children of the last level but one are cells and no longer nodes. With four levels,
        // a node of level 1 leads on to nodes of level 2, whose children index `cellHead`
        // directly.
        if (level + 2 < std::ssize(grid.levels))
            allLeafs(level + 1, grid.levels[level + 1].nodes[child], grid, heads);
        else if (grid.cellHead[child] != noEntry)
            heads.push_back(grid.cellHead[child]);
    }
}

} // namespace zq

void testNearAlpha(double cellWidth, double alpha)
{
    constexpr double trialEdge = 2;
    const double spacing = cellWidth / 2, radius = 1.73 * spacing;
    const int reach = reachOf((2 + alpha) * radius);
    int tooClose = 0;
    double nearestSeparated = unbounded, farthestClose = 0;
    forEachOffset({reach, reach, reach}, [&](CellPlace offset) {
        const Vec3 apart = spacing * asVector(offset);
        const Interval distances = cornerDistances(apart, trialEdge);
        // Counts centres closer than (2 + alpha) radii. For width 4 and alpha 1 the radius is 3.46
        // and the limit 10.38: offset (5,0,0), at 10, counts and (5,2,0), at 10.77, does not.
        if (alpha * radius > norm(apart) - 2 * radius) {
            ++tooClose;
            farthestClose = std::max(farthestClose, distances.most);
        } else {
            nearestSeparated = std::min(nearestSeparated, distances.least);
        }
    });
    ZQ_printf(" Alpha = %5.2f %3d [%7.4f %7.4f]\n", alpha, tooClose, nearestSeparated, farthestClose);
}

void testNearRange(double cellWidth)
{
    constexpr double rangeStep = 0.5;
    const int reach = reachOf(0.5 - 1 / cellWidth);
    // An infinite width would keep this loop running for ever, hence the test in its condition. A
    // width of 5 gives 40 trials, with ranges from 5 to 24.5.
    for (int trial = 0; std::isfinite(cellWidth) && trial * rangeStep < 4 * cellWidth; ++trial) {
        Summary summary{cellWidth, -1, cellWidth + trial * rangeStep};
        forEachOffset({reach, reach, reach}, [&](CellPlace offset) {
            const auto [least, most] = cornerDistances(cellWidth * asVector(offset), cellWidth);
            if (!isNeighbour(offset) && least < summary.farElect)
                summary.rim.include({most, most});
        });
        summary.print();
    }
}

namespace zq {

int resortGridPairs(int count, const PairList& oldNear, PairList& leftNear, PairList& newNear,
                    const SortGrid& grid, const _MMFFprops& ff)
{
    PairList near;
    for (int i = 0; i < count; ++i) {
        const auto [x, y, z] = grid.placeOf(grid.entryCell[i]);
        // The corner lies one cell back along each axis, so offsets 0 to 2 span the entry's own
        // cell and those around it. Asking for j > i keeps a pair from being noted from both of
        // its ends.
        forEachOffset({3, 3, 3}, [&, corner = CellPlace{x - 1, y - 1, z - 1}](CellPlace offset) {
            if (const int cell = grid.cellBeside(corner, offset); cell != noCell)
                grid.forEachEntry(grid.cellHead[cell], [&](int j) {
                    if (j > i && !ff.topology.shortRangePairs.contains(i, j))
                        near.append(i, j);
                });
        });
    }
    near.sort();

    // Pairs whose first entry is at or beyond `count` were not looked for above, so their absence
    // from `near` says nothing and they are passed over. Both result lists are added to, not
    // cleared.
    for (auto [i, j] : oldNear)
        if (i < count && !near.contains(i, j))
            leftNear.add(i, j);
    for (auto [i, j] : near)
        if (!oldNear.contains(i, j))
            newNear.add(i, j);
    return near.size();
}

} // namespace zq
