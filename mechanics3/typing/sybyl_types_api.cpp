#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/typing/mm4_pretyper.hpp"
#include "mechanics3/typing/sybyl_types.hpp"

#include <zqmin/force_fields.h>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cstddef>

namespace {

void storeLabel(char* labels, std::size_t atom, const zq::TypeName& label)
{
    constexpr std::size_t width = zq::TypeName::maxLength;
    std::fill_n(labels + atom * width, width, '\0');
    label.view().copy(labels + atom * width, width - 1);
}

} // namespace

void labelSybyl(int atomCount, const int* types, const int* elements, char* labels)
{
    if (!types || !elements || !labels)
        return;
    zq::guarded([&] {
        for (int atom = 0; atom < atomCount; ++atom)
            storeLabel(labels, atom, zq::sybylLabel(types[atom], elements[atom]));
    });
}

int xtoMM4pre(const MmMolecule* molecule, char* labels, int* count)
{
    return zq::guarded(molecule, [&] {
        zq::Mm4Pretyping result;
        if (!labels)
            return zq::Status::Failed;
        if (const zq::Status status = pretypeForMm4(zq::typingInput(*molecule), result); failed(status))
            return status;
        for (std::size_t atom = 0; atom < result.labels.size(); ++atom)
            storeLabel(labels, atom, result.labels[atom]);
        if (count && *count != 0)
            *count = result.flexibleBondCount;
        return zq::Status::Ok;
    });
}
