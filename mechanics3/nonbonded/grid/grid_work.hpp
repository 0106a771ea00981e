// What the grid keeps in a record from one evaluation to the next, and the steps that both drivers take.
#pragma once

#include "mechanics3/nonbonded/grid/grid_statistics.hpp"
#include "mechanics3/nonbonded/grid/group_kernels.hpp"
#include "mechanics3/nonbonded/grid/sort_grid.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zq {

/// What FARMPM asks for the cells that lie far apart.
enum class FarMethod { Direct = 1, Dropped = 2, Multipoles = 3 };

inline FarMethod farMethodOf(const _MMFFprops& ff)
{
    return std::min(FarMethod{ff.runFlags2.multipoleOrder()}, FarMethod::Multipoles);
}

/// A class at one geometry, from which it is extrapolated. Its blocks are the Hessian's side blocks.
struct SavedClass {
    std::vector<Vec3> xyz, gradient;
    std::vector<AtomShare> shares;
    double virial = 0;
};

/// The steps from a cell to its partners in the mid and far classes.
struct OuterStencil {
    std::vector<CellStep> withVdw, unswitched, switched;
};

struct GridWork {
    SortGrid grid;
    EnumArray<NbClass, GridClassStatistics, nbClassCount> statistics{};

    // The cut-off grid.
    PairList touchGroupPairs;
    std::optional<OuterStencil> stencil;
    EnumArray<NbClass, SavedClass, nbClassCount> saved;

    // Scratch, kept so that an evaluation allocates nothing.
    std::vector<int> heads, farHeads, rowOfGroup;
    std::vector<std::pair<int, int>> bondedCells;
    std::vector<Vec3> displacements, gradientChanges;
    BlockHessian::GridPairs spareList;
};

/// Brings the centre and the charge of every group up to date.
void refreshGroups(_MMFFprops& ff, std::span<const Vec3> xyz);

/// Writes a class's energy slots, virial and pair count.
void storeClass(_MMFFprops& ff, NbClass pairClass, const GroupPairSum& sum);

/// Adds to the slice that the 1-4 pairs share with the torsions.
PairEnergy sumOneFourPairs(_MMFFprops& ff, std::span<const Vec3> xyz, Derivatives derivatives);

/// A class's gradient slice, cleared; empty when no derivatives are wanted.
std::span<Vec3> clearedSlice(_MMFFprops& ff, NbClass pairClass, Derivatives derivatives);

} // namespace zq
