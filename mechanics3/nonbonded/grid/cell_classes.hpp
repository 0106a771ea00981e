// The grid does not classify pairs of atoms but cells, by how near their contents can come to those of the
// cell at hand.
#pragma once

#include <zqmin/engine.h>

#include "mechanics3/nonbonded/grid/sort_grid.hpp"

#include <zqmin/records/force_field.hpp>

#include <vector>

namespace zq {

/// Offsets beyond a cell's neighbours. They cover half of space: none is the opposite of another.
struct CellClasses {
    std::vector<CellPlace> withVdw;    ///< 'a'
    std::vector<CellPlace> unswitched; ///< 'b': electrostatics alone
    std::vector<CellPlace> switched;   ///< 'c': wholly beyond FARELECT
};

/// Classifies the cells within FARELECT2, but no further than `gridCells` or 64 cells along an axis.
/// `level` 1 prints a summary, 2 also a map, 3 a line for each cell instead.
void genNearRange(CellClasses& classes, double cellWidth, double vdw2, double farElect, double farElect2,
                  int level, CellPlace gridCells = {});

/// Appends the first entry of each occupied cell under a node of the tree.
void allLeafs(int level, const OctNode& node, const SortGrid& grid, std::vector<int>& heads);

/// Prints how many cells a GRID_ALPHA keeps out of the far field.
using ::testNearAlpha;

/// Prints a summary for each of a series of trial ranges.
using ::testNearRange;

/// Compares `oldNear` with the pairs of the first `count` entries that lie in touching cells and are not
/// short-range pairs. Answers the number of those.
int resortGridPairs(int count, const PairList& oldNear, PairList& leftNear, PairList& newNear,
                    const SortGrid& grid, const _MMFFprops& ff);

} // namespace zq
