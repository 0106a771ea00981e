/*
 * Exposes the typing functions to hosts through plain pointers. Each function checks the pointers
 * it needs, hands over to its zq counterpart and copies the results into the caller's memory.
 * Labels go into one block of fixed-width cells, one per atom, which the caller must make large
 * enough.
 */
#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/typing/mm4_pretyper.hpp"
#include "mechanics3/typing/sybyl_types.hpp"
#include "mechanics3/typing/x_types.hpp"

#include <zqmin/force_fields.h>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cstddef>
#include <span>

namespace {

void storeLabel(char* labels, std::size_t atom, const zq::TypeName& label)
{
    // Clearing the cell first and copying at most width - 1 characters leaves a null at the end,
    // as copy() adds none. A longer label is cut.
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
        // Unlike the other functions, this one reports a missing buffer, as a failed status.
        if (!labels)
            return zq::Status::Failed;
        if (const zq::Status status = pretypeForMm4(zq::typingInput(*molecule), result); failed(status))
            return status;
        for (std::size_t atom = 0; atom < result.labels.size(); ++atom)
            storeLabel(labels, atom, result.labels[atom]);
        // `count` is read before it is written: a caller that passes 0 gets no number back, so it
        // must be set beforehand.
        if (count && *count != 0)
            *count = result.flexibleBondCount;
        return zq::Status::Ok;
    });
}

// The conversions and the default hints for hosts, by the standard tables alone: a number beyond the SYBYL
// types names no X type of theirs.

int isyb2x_(const int* type)
{
    return type ? zq::isyb2x_(*type, zq::TypeTable{}) : 0;
}

int isyb2an_(const int* type)
{
    return type ? zq::isyb2an_(*type, zq::TypeTable{}) : 0;
}

int check_free_standing(int mode, int atomCount, int* hintCodes, const int* elements)
{
    // A negative count has to be stopped here, before the conversion to an unsigned size makes it
    // huge.
    if (atomCount <= 0 || !hintCodes || !elements)
        return 0;
    const auto count = static_cast<std::size_t>(atomCount);
    return zq::check_free_standing(mode == 1 ? zq::DefaultHints::Sybyl : zq::DefaultHints::X,
                                   std::span(hintCodes, count), std::span(elements, count));
}

void getxvdw_(const int* elementA, const int* elementB, const int* xClassA, const int* xClassB, double* rStar,
              double* wellDepth)
{
    // All four inputs are required, and without them the outputs stay untouched. Either output may
    // be left out.
    if (!zq::allGiven(elementA, elementB, xClassA, xClassB))
        return;
    const zq::XVdwPair pair = zq::getxvdw_(*elementA, *elementB, *xClassA, *xClassB);
    zq::setIfGiven(rStar, pair.rStar);
    zq::setIfGiven(wellDepth, pair.wellDepth);
}
