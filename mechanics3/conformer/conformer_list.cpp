#include "mechanics3/conformer/conformer_list.hpp"

#include "ZQUtils/utils/output.hpp"

#include <algorithm>

namespace zq {
namespace {

/// Any of the equivalent atoms at either end will do.
bool isWithinGoal(const MmConstraint& noe, std::span<const Vec3> xyz)
{
    const auto anyAtEnd = [&](int end, auto test) {
        return test(noe.atoms[end]) || std::ranges::any_of(noe.noeGroups[end], test);
    };
    return anyAtEnd(
        0, [&](int a) { return anyAtEnd(1, [&](int b) { return distance(xyz[a], xyz[b]) < noe.goal; }); });
}

} // namespace

int MolList::occupiedCount() const
{
    return static_cast<int>(std::ranges::count_if(slots, &Conformer::occupied));
}

void add2mlList(const MmMolecule& m, MolList& list, const XtraMolInfo* info)
{
    const auto free = std::ranges::find(list.slots, freeSlotEnergy, &Conformer::energy);
    Conformer& slot = free != list.slots.end() ? *free : list.slots.emplace_back();
    slot.xyz = m.xyz;
    slot.energy = storableEnergy(m.finalEnergy);
    slot.info = info ? *info : XtraMolInfo{};
    slot.info.noeCount = noeSatisfied(m, m.xyz);
}

void adoptConformer(MmMolecule& m, const Conformer& conformer)
{
    std::ranges::copy(conformer.xyz, m.xyz.begin());
    m.finalEnergy = conformer.energy;
}

int noeSatisfied(const MmMolecule& m, std::span<const Vec3> xyz)
{
    int satisfied = 0;
    for (int index = 0; index < std::ssize(m.noeList); ++index) {
        const MmConstraint& noe = m.noeList[index];
        if (noe.kind == ConstraintKind::Noe)
            satisfied += isWithinGoal(noe, xyz);
        else
            ZQ_printf("DEBUG: do not know how to double check constraint %d (%d)\n", index,
                      static_cast<int>(noe.kind));
    }
    return satisfied;
}

int statMolList(const MmMolecule&, MolList& list)
{
    list.minEnergy = failedEnergy;
    list.maxEnergy = -failedEnergy;
    list.partitionCorr = 0;
    double sum = 0;
    for (const Conformer& conformer : list.slots) {
        if (!conformer.occupied())
            continue;
        list.minEnergy = std::min(list.minEnergy, conformer.energy);
        list.maxEnergy = std::max(list.maxEnergy, conformer.energy);
        sum += conformer.energy;
    }
    list.meanEnergy = sum / std::max(list.occupiedCount(), 1);
    return 1;
}

int removeZeros(MolList& list)
{
    const int formerCount = list.count();
    std::erase_if(list.slots, [](const Conformer& conformer) { return !conformer.occupied(); });
    return formerCount;
}

void sortMolList(MolList& list)
{
    std::ranges::stable_sort(list.slots, {}, &Conformer::energy);
}

} // namespace zq
