// A search's conformer list, by handle, for hosts.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/conformer/conformer_list.hpp"

#include <zqmin/builder_steps.h>

#include <algorithm>
#include <cmath>
#include <span>

// Adds nothing to the list it derives from, so a handle passes straight to functions that take a
// zq::MolList.
struct MmConformerList : zq::MolList {};

namespace {

constexpr int failure = zq::code(zq::Status::Failed);

/// More atoms than any molecule holds: a count beyond it is a lost number.
constexpr int mostAtoms = 1 << 24;

} // namespace

MmConformerList* mallocConformerList(void)
{
    return zq::guardedOr<MmConformerList*>(nullptr, [] { return new MmConformerList; });
}

void releaseConformerList(MmConformerList* list)
{
    delete list;
}

int conformerListAppend(MmConformerList* list, double energy, const double* xyz, int atomCount)
{
    // Tested before the count is widened and tripled: a negative one would turn into an enormous
    // unsigned size. A count of 0 passes and appends a conformer without coordinates.
    if (!list || !xyz || atomCount < 0 || atomCount > mostAtoms) {
        ZQ_printf("ERROR: conformerListAppend: no list, no coordinates or a count of %d atoms\n", atomCount);
        return failure;
    }
    const std::span<const double> numbers(xyz, 3 * static_cast<std::size_t>(atomCount));
    if (!std::isfinite(energy) || !zq::allFinite(numbers, "conformerListAppend"))
        return failure;
    return zq::guarded([&] {
        // Filled as a local and moved into the list last, so an exception on the way leaves the
        // list as it was. The numbers are copied; the caller keeps its array.
        zq::Conformer conformer;
        conformer.energy = energy;
        for (std::size_t k = 0; k < numbers.size(); k += 3)
            conformer.xyz.push_back({numbers[k], numbers[k + 1], numbers[k + 2]});
        list->slots.push_back(std::move(conformer));
    });
}

int conformerListCount(const MmConformerList* list)
{
    // A null handle answers -1, which sets it apart from an empty list.
    return list ? list->count() : -1;
}

int conformerListEnergies(const MmConformerList* list, double energies[4])
{
    if (!list || !energies) {
        ZQ_printf("ERROR: conformerListEnergies: no list or no room for the energies\n");
        return failure;
    }
    // Callers read these by position, so the order must stay. The fields are copied as they stand;
    // conformerListAppend only adds a slot.
    const double values[4] = {list->minEnergy, list->maxEnergy, list->meanEnergy, list->partitionCorr};
    std::copy(values, values + 4, energies);
    return 0;
}

int statMolList(const MmMolecule* m, MmConformerList* list)
{
    if (!list) {
        ZQ_printf("ERROR: statMolList: no conformer list\n");
        return 0;
    }
    // Serves calls that pass no molecule, since the function below takes a reference. Being
    // static, it is built once.
    static const MmMolecule unread{};
    return zq::guardedOr(0, [&] { return zq::statMolList(m ? *m : unread, *list); });
}
