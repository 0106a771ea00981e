/*
 * Finds the atoms within a range of a given one by sorting all atoms into a grid and testing only
 * the cells around it. `fill` has to come first: it sizes the grid, counts the atoms of each cell
 * and places them. A query marks its finds in a bit set and reads the bits back in rising order.
 * Where the grid is too coarse to prune anything, a plain loop applies the same test of distance
 * to every candidate.
 */
#include "mechanics3/nonbonded/neighbour_search.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

namespace zq {
namespace {

constexpr int mostCellsPerAxis = 64;
constexpr int marksPerWord = 64;

/// Rounds down into [0, count - 1]; NaN gives 0.
int clampedIndex(double x, int count)
{
    // Both bounds are tested before the cast, because casting a double that no int can hold is
    // undefined.
    return x >= count ? count - 1 : x > 0 ? static_cast<int>(x) : 0;
}

} // namespace

int NeighbourSearch::Axis::cellOf(double x) const
{
    const double place = (x - origin) * cellsPerLength;
    // With 5 wrapping cells, a place of -0.5 becomes 4.5 and so cell 4. Should rounding lift a
    // place to 5.0, the clamp brings it back to 4.
    return clampedIndex(wraps ? place - cells * std::floor(place / cells) : place, cells);
}

std::array<int, 2> NeighbourSearch::Axis::around(double x) const
{
    const int cell = cellOf(x);
    // The run starts at cell + cells - 1 to stay non-negative for the caller's modulo: cell 0 of 5
    // gives 4, 5, 6, which are cells 4, 0, 1. It is no longer than the axis, so no cell is visited
    // twice.
    if (wraps)
        return {cell + cells - 1, std::min(3, cells)};
    const int first = std::max(cell - 1, 0);
    return {first, std::min(cell + 2, cells) - first};
}

void NeighbourSearch::divideSpace(double range)
{
    const int cellLimit = std::min<int>(mostCellsPerAxis, points.size() / 8 + 1);
    // The bounds along the three axes, in one pass.
    Vec3 least, most;
    if (!points.empty()) {
        least = most = points.front();
        for (Vec3 point : points.subspan(1))
            for (int k = 0; k < 3; ++k) {
                least[k] = point[k] < least[k] ? point[k] : least[k];
                most[k] = most[k] > point[k] ? most[k] : point[k];
            }
    }
    for (int k = 0; k < 3; ++k) {
        const bool wraps = images.edges[k] > 0;
        double low = 0, extent = images.edges[k];
        if (!wraps && !points.empty()) {
            low = least[k];
            extent = most[k] - low;
        }
        // Rounding down keeps cells at least as wide as the range, so adjoining cells suffice:
        // extent 10 and range 3 give 3 cells, if the limit allows. A single cell gets scale 0,
        // which avoids dividing by a zero extent.
        const int cells = std::max(clampedIndex(extent / range, cellLimit + 1), 1);
        axes[k] = {cells, low, cells > 1 ? cells / extent : 0, wraps};
    }
}

int NeighbourSearch::cellOf(Vec3 position) const
{
    const auto& [x, y, z] = axes;
    return x.cellOf(position.x) + x.cells * (y.cellOf(position.y) + y.cells * z.cellOf(position.z));
}

void NeighbourSearch::fill(std::span<const Vec3> xyz, double range, const PeriodicBox& box)
{
    points = xyz;
    images = box;
    rangeSquared = range * range;
    divideSpace(range);
    // A plain loop answers every query then, and needs no cells.
    scansEveryAtom = reachesEveryAtom();
    if (scansEveryAtom) {
        hits.reserve(xyz.size());
        return;
    }

    cellStart.assign(axes[0].cells * axes[1].cells * axes[2].cells + 1, 0);
    for (Vec3 position : xyz)
        ++cellStart[cellOf(position)];
    // The running sums are the ends of the cells, and each placement steps one back, so they
    // finish as starts: counts 2, 1, 0 become 2, 3, 3 and then 0, 2, 3.
    std::partial_sum(cellStart.begin(), cellStart.end(), cellStart.begin());
    entries.resize(xyz.size());
    for (int atom = 0; atom < std::ssize(xyz); ++atom)
        entries[--cellStart[cellOf(xyz[atom])]] = {xyz[atom], atom};

    marks.assign(xyz.size() / marksPerWord + 1, 0);
    squares.resize(xyz.size());
    hits.reserve(xyz.size());
}

bool NeighbourSearch::reachesEveryAtom() const
{
    return std::ranges::all_of(axes, [](const Axis& axis) { return axis.cells <= (axis.wraps ? 3 : 2); });
}

void NeighbourSearch::markWithin(int cell, int atom, int lowest)
{
    const Vec3 centre = points[atom];
    const PeriodicBox box = images;
    const bool repeats = box.repeats();
    const Entry* const end = entries.data() + cellStart[cell + 1];
    // Atom numbers fall within a cell, so the first one below `lowest` ends the loop.
    for (const Entry* other = entries.data() + cellStart[cell]; other != end && other->atom >= lowest;
         ++other) {
        const Vec3 d = centre - other->position;
        const double square = normSquared(repeats ? box.nearestImage(d) : d);
        const auto index = static_cast<unsigned>(other->atom);
        // Written for misses too, but read only where a mark is set.
        squares[index] = square;
        marks[index / marksPerWord] |= std::uint64_t{square < rangeSquared} << index % marksPerWord;
    }
}

std::span<const NeighbourSearch::Hit> NeighbourSearch::scanAll(int atom, int lowest)
{
    const Vec3 centre = points[atom];
    const PeriodicBox box = images;
    const bool repeats = box.repeats();
    hits.clear();
    for (int other = lowest; other < std::ssize(points); ++other) {
        const Vec3 d = centre - points[other];
        const double square = normSquared(repeats ? box.nearestImage(d) : d);
        if (square < rangeSquared && other != atom)
            hits.push_back({other, square});
    }
    return hits;
}

std::span<const NeighbourSearch::Hit> NeighbourSearch::within(int atom, int lowest)
{
    if (scansEveryAtom)
        return scanAll(atom, lowest);
    const auto& [x, y, z] = axes;
    const auto [firstX, countX] = x.around(points[atom].x);
    const auto [firstY, countY] = y.around(points[atom].y);
    const auto [firstZ, countZ] = z.around(points[atom].z);
    for (int k = firstZ; k < firstZ + countZ; ++k)
        for (int j = firstY; j < firstY + countY; ++j)
            for (int i = firstX; i < firstX + countX; ++i)
                markWithin(i % x.cells + x.cells * (j % y.cells + y.cells * (k % z.cells)), atom, lowest);
    // The atom marks itself when `lowest` does not exclude it.
    marks[atom / marksPerWord] &= ~(std::uint64_t{1} << atom % marksPerWord);

    hits.clear();
    for (int word = lowest / marksPerWord; word < std::ssize(marks); ++word) {
        // The reference matters: clearing bits as they are read leaves the set empty for the next
        // query.
        for (std::uint64_t& bits = marks[word]; bits != 0; bits &= bits - 1) {
            const int other = word * marksPerWord + std::countr_zero(bits);
            hits.push_back({other, squares[other]});
        }
    }
    return hits;
}

} // namespace zq
