/*
 * Gives the length at which a bond between two elements is drawn, whatever its order: a fixed
 * value for bonds to hydrogen, a table row for common pairs, and otherwise the sum of covalent
 * radii, held to at least 1.0.
 */
#include "mechanics3/forcefield/mmff/elements.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <zqmin/force_fields.h>

#include <algorithm>

double default2DbondLength(int elementA, int elementB)
{
    using namespace zq::element;
    struct Row {
        int lighter, heavier;
        double length;
    };
    static constexpr Row usualLengths[] = {
        {B, C, 1.58},   {C, C, 1.53},   {C, N, 1.46},  {C, O, 1.41},   {C, F, 1.33}, {C, Si, 1.87},
        {C, P, 1.85},   {C, S, 1.8},    {C, Cl, 1.76}, {C, Br, 1.96},  {C, I, 2.13}, {N, N, 1.44},
        {N, O, 1.44},   {O, O, 1.45},   {F, F, 1.41},  {Si, Si, 2.33}, {P, P, 2.22}, {S, S, 2.06},
        {Cl, Cl, 1.99}, {Br, Br, 2.28}, {I, I, 2.67},
    };
    constexpr double toHydrogen = 1.2, shortest = 1.0;

    // Rows name the lighter element first, so sorting the pair lets N-C find the C-N row, 1.46.
    const auto [lighter, heavier] = std::minmax(elementA, elementB);
    if (lighter == H)
        return toHydrogen;
    for (const Row& row : usualLengths)
        if (row.lighter == lighter && row.heavier == heavier)
            return row.length;
    return std::max(zq::mmffCovalentRadius(lighter) + zq::mmffCovalentRadius(heavier), shortest);
}
