/*
 * Holds the steps around a grid evaluation: group centres and charges are refreshed from the
 * atoms, a class's gradient slice is cleared for the kernels to add to, and their sums are written
 * to the record. The two report functions only read, and give zeros when there is no grid work.
 */
#include "mechanics3/nonbonded/grid/grid_work.hpp"

#include <algorithm>
#include <numeric>

namespace zq {

void refreshGroups(_MMFFprops& ff, std::span<const Vec3> xyz)
{
    const auto charges = ff.partialCharges.begin();
    for (ChargeGroup& group : ff.mol->chargeGroups.groups) {
        group.centre = centreOf(group, xyz);
        // `last` is inclusive, hence the + 1. Without partial charges each group counts as
        // neutral.
        group.charge = ff.partialCharges.empty()
                           ? 0
                           : std::accumulate(charges + group.first, charges + group.last + 1, 0.0);
    }
}

void storeClass(_MMFFprops& ff, NbClass pairClass, const GroupPairSum& sum)
{
    ff.eval.energy[elecSlot(pairClass)] = sum.elec;
    ff.eval.energy[vdwSlot(pairClass)] = sum.vdw;
    ff.eval.pairVirial[pairClass] = sum.virial;
    ff.gridWork.get().statistics[pairClass].pairCount = sum.pairCount;
}

PairEnergy sumOneFourPairs(_MMFFprops& ff, std::span<const Vec3> xyz, Derivatives derivatives)
{
    return EGnb6_12_es(ff.pairs14(), xyz, {ff.mol->scale14Elec, ff.mol->scale14Vdw, derivatives},
                       ff.eval.gradSlices[GradSlice::TorsionAnd14], ff);
}

std::span<Vec3> clearedSlice(_MMFFprops& ff, NbClass pairClass, Derivatives derivatives)
{
    // The slice keeps its old gradient in this case.
    if (derivatives == Derivatives::None)
        return {};
    std::vector<Vec3>& slice = ff.eval.gradSlices[sliceOf(pairClass)];
    slice.assign(ff.nAtoms, {});
    return slice;
}

GridClassStatistics gridStatistics(const _MMFFprops& ff, NbClass pairClass)
{
    const GridWork* work = ff.gridWork.find();
    return work ? work->statistics[pairClass] : GridClassStatistics{};
}

PairEnergy savedShareOfFrozenAtoms(const _MMFFprops& ff, NbClass pairClass)
{
    PairEnergy sum;
    if (const GridWork* work = ff.gridWork.find()) {
        // Shares lie in atom order, so the index must advance for each share, whether its atom is
        // frozen or not.
        for (int atom = 0; const AtomShare& share : work->saved[pairClass].shares) {
            if (ff.mol->movable[atom++] == frozenAtom) {
                sum.elec += share.elec;
                sum.vdw += share.vdw;
            }
        }
    }
    return sum;
}

} // namespace zq
