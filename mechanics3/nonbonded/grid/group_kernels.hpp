// The non-bonded terms between whole charge groups. A pair of groups takes one periodic image and one
// electrostatic switch, both from its centres, and its Coulomb terms are shifted so that the net charges
// have no energy at FARELECT2. One body serves all kernels; they differ in where their pairs come from and
// in the potentials they use. The groups' centres must be current.
#pragma once

#include "mechanics3/nonbonded/grid/sort_grid.hpp"
#include "mechanics3/nonbonded/pair_kernels.hpp"

#include <zqmin/records/molecule.hpp>

#include <span>
#include <vector>

namespace zq {

/// Half the energy of each pair that an atom is in, kcal/mol.
struct AtomShare {
    double elec = 0, vdw = 0;
};

/// Where a kernel adds its results. The `_noH` kernels stop at the gradient.
struct GroupPairRequest {
    Derivatives derivatives = Derivatives::None;
    std::span<Vec3> gradient;
    std::span<AtomShare> shares; ///< may be empty

    /// Whether the pairs have blocks of their own: in `gridPairs` for the kernel that walks those, else in
    /// the Hessian map, which then also takes the diagonal of the pairs that are not being switched.
    bool offDiagonal = false;
    std::span<Mat3> diagonal;
    /// For pairs that add only their diagonal blocks: twice each block's positive part in place of the block.
    /// That bounds the pair's whole Hessian from above, so leaving out its blocks between the two atoms
    /// cannot make the sum curve less than the energy does, nor downward where the energy curves upward.
    bool boundedDiagonal = false;
    /// Whether the pairs that are being switched add the Hessian of their electrostatics, as far as it lies
    /// within each group. `groupBlocks` may be empty.
    bool switchedHessian = false;
    std::span<Mat3> groupBlocks;

    /// For a caller that meets each pair from both sides: half the energy, and the gradient and diagonal
    /// blocks of the own cell.
    bool ownSideOnly = false;
};

struct GroupPairSum : PairEnergy {
    long long pairCount = 0; ///< of atoms

    void add(const PairEnergy& more) { elec += more.elec, vdw += more.vdw, virial += more.virial; }
    void add(const GroupPairSum& more)
    {
        add(static_cast<const PairEnergy&>(more));
        pairCount += more.pairCount;
    }
};

// In the names, "6_12s" is van der Waals with its tail, "6_12" without any cut-off and "12" its repulsion
// alone. All kernels pass over pairs of frozen groups, and those that walk cells over bonded groups too.

/// Over all pairs of groups in the same or touching cells.
using NearKernel = GroupPairSum(const SortGrid& grid, std::span<const Vec3> xyz,
                                const GroupPairRequest& request, _MMFFprops& ff);
NearKernel EGnb6_12s_e_GridNear;
NearKernel EGnb6_12s_e_GridNear_noH;
NearKernel EGnb6_12_e_GridNear;

/// The same pairs with plain Coulomb. `list`, unless null, gets their rows and entries but no blocks; an
/// entry touches when two of its atoms are within `touchFactor` times their R*.
GroupPairSum EGnb6_12s_e_GridNear_sort(double touchFactor, const SortGrid& grid, std::span<const Vec3> xyz,
                                       const GroupPairRequest& request, BlockHessian::GridPairs* list,
                                       _MMFFprops& ff);

/// Over the groups of one cell with those of several others; each cell is given by its first entry.
using CellKernel = GroupPairSum(const SortGrid& grid, int ownHead, std::span<const int> heads,
                                std::span<const Vec3> xyz, const GroupPairRequest& request, _MMFFprops& ff);
CellKernel EGnb6_12s_e_GridPair;
CellKernel EGnb6_12s_e_GridPair_noH;
CellKernel EGnb_e_GridPair;
CellKernel EGnb_e_GridPair_noH;
CellKernel EGnb_e_GridPair_noH_partE;

/// Calls visit(row's group, entry, entry's blocks) for all of `ff.hessian.gridPairs`.
template <class Visit>
void forEachGridEntry(_MMFFprops& ff, Visit visit)
{
    BlockHessian::GridPairs& list = ff.hessian.gridPairs;
    const std::vector<ChargeGroup>& groups = ff.mol->chargeGroups.groups;
    for (std::size_t row = 0; row < list.rowGroup.size(); ++row) {
        const int group = list.rowGroup[row];
        for (int e = list.rowStart[row]; e < list.rowStart[row + 1]; ++e) {
            const auto& entry = list.entries[e];
            const int count = groups[group].size() * groups[entry.group].size();
            visit(group, entry, std::span(list.blocks).subspan(entry.firstBlock, count));
        }
    }
}

enum class GridEntries { All = 0, Near = 1, Touching = 2 };

/// Over entries of `ff.hessian.gridPairs`.
using GridListKernel = GroupPairSum(GridEntries which, std::span<const Vec3> xyz,
                                    const GroupPairRequest& request, _MMFFprops& ff);
GridListKernel EGnb6_12s_e_GridPairList;
GridListKernel EGnb6_12s_e_GridPairList_noH;
GridListKernel EGnb12s_e_GridPairList_noH; ///< never switched

/// Over a list of pairs of groups, which are never switched.
using GroupListKernel = GroupPairSum(const PairList& groupPairs, std::span<const Vec3> xyz,
                                     const GroupPairRequest& request, _MMFFprops& ff);
GroupListKernel EGnb6_12_eg_GroupPairList;
GroupListKernel EGnb6_12_eg_GroupPairList_save;
GroupListKernel EGnb6_12_eg_GroupPairList_noH;
GroupListKernel EGnb12_eg_GroupPairList_noH;
/// The same pairs switched and cut off as the near pairs are, so that a pair's energy does not depend on
/// its class.
GroupListKernel EGnb6_12s_e_GroupPairList;

} // namespace zq
