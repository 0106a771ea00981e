/*
 * Prints diagnostics through ZQ_printf and leaves the record as it is: a line chosen by the force
 * field's code, and a tally of pair lists whose detail grows with the print level.
 */
#include "mechanics3/energy/evaluator_report.hpp"

#include "ZQUtils/utils/output.hpp"

namespace zq {

void warnOfMm4(ForceField forceField)
{
    constexpr ForceField lastMm4{138};
    const auto mode = static_cast<unsigned>(code(forceField));
    if (forceField == ForceField::Mm4External || forceField == ForceField::Mm4Internal1)
        ZQ_printf("Unexpected FF_MM4_mode %x in calcG\n", mode);
    else if (forceField == ForceField::Mm4Internal2 || forceField == lastMm4)
        ZQ_printf("Unimplmented FF_MM4_mode %x in calcEG\n", mode);
    else if (forceField >= ForceField::Mm4Internal3 && forceField < lastMm4)
        ZQ_printf("Bad FF_MM4_mode %x in calcG\n", mode);
}

void printClassChanges(const _MMFFprops& ff)
{
    constexpr const char* labels[] = {"touch->near : ", "near ->touch: ", "near ->mid  : ",
                                      "mid  ->near : ", "mid  ->far  : ", "far  ->mid  : "};
    if (ff.printLevel < 3)
        return;
    int total = 0;
    for (const PairList& list : ff.pairs.classChangeLists)
        total += list.size();
    ZQ_printf(" %d atom-pairs have changed classes.\n", total);

    // Labels and lists are matched by position alone, so their order must agree and the lists may
    // not outnumber the labels.
    const char* const* label = labels;
    for (const PairList& list : ff.pairs.classChangeLists) {
        ZQ_printf("%s%3d", *label++, list.size());
        // Atom indices are held from 0 and printed from 1: the pair (0, 4) shows as 1 and 5.
        if (ff.printLevel >= 4)
            for (auto [a, b] : list)
                ZQ_printf("   [%3d,%3d]", a + 1, b + 1);
        ZQ_printf("\n");
    }
}

} // namespace zq
