/*
 * Sorts the non-bonded pairs into distance classes, on pair lists when the multipole order is zero
 * and on the grid otherwise. reset_nb_ranges first renews the ranges and smoothing in the
 * force-field record, then sorts, and builds a Verlet list last if the job uses one.
 */
#include "mechanics3/optimize/pair_sort.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/nonbonded/cutoff_smoothing.hpp"
#include "mechanics3/nonbonded/grid/grid_drivers.hpp"
#include "mechanics3/nonbonded/grid/grid_sort.hpp"
#include "mechanics3/nonbonded/pair_classes.hpp"
#include "mechanics3/nonbonded/verlet_list.hpp"
#include "mechanics3/optimize/run_report.hpp"

namespace zq {
namespace {

Status sortOnGrid(_MMFFprops& ff, std::span<const Vec3> xyz)
{
    for (NbClass c : {NbClass::Touch, NbClass::Near, NbClass::Mid})
        ff.pairs.nbPairLists[c].clear();
    // The old lists are already gone, so the version and the stale mark change before the sort,
    // and hold even if it fails.
    ++ff.pairs.version;
    ff.hessian.mapIsStale = true;
    const Status status = sortGridClasses(ff, xyz);
    // A cutoff grid is finished at this point; only the oct-tree goes on to fill pair lists.
    if (failed(status) || usesCutoffGrid(ff))
        return status;
    // The oct-tree takes its Hessian from pair lists, sorted by distance as on the pair-list path; the
    // grid's own lists of touching groups would only add empty blocks.
    ff.hessian.gridPairs = {};
    sortPairLists(ff, xyz);
    return status;
}

} // namespace

Status sortNonBonded(_MMFFprops& ff, std::span<const Vec3> xyz)
{
    if (ff.pairs.nbSorted)
        return Status::Ok;
    if (ff.runFlags2.multipoleOrder() == 0)
        sortPairLists(ff, xyz);
    else if (const Status status = sortOnGrid(ff, xyz); failed(status))
        return status;

    if (ff.printLevel >= 3) {
        ZQ_printf("\n Sorted Non-bonded interactions:\n");
        print_numOterms(ff);
    }
    return Status::Ok;
}

Status reset_nb_ranges(std::span<const Vec3> xyz, MmMolecule& m, _MMFFprops& ff)
{
    ff.ranges = m.rangeTable;
    prepareSmoothing(ff);
    const Status status = sortNonBonded(ff, xyz);
    // The list is built only after a sort that succeeded.
    if (!failed(status) && ff.runFlags2.has(RunFlag2::ToviNonbonded))
        buildVerletList(ff, xyz);
    return status;
}

} // namespace zq
