// What the empirical rules know of the elements. Any atomic number may be asked for.
#pragma once

#include <zqmin/export.h>

namespace zq {

namespace element {
constexpr int hydrogen = 1, carbon = 6, nitrogen = 7, oxygen = 8, neon = 10, sulfur = 16;
}

/// The row of the periodic table, hydrogen's being 0.
ZQ_API int PTrow(int z);

/// The row among the transition metals, from 1; -1 for other elements.
ZQ_API int TranRow(int z);

/// A; 0 for an unknown element.
double mmffCovalentRadius(int z);

/// On Allred and Rochow's scale, with some values adjusted; 0 for an unknown element.
double mmffElectronegativity(int z);

/// Si, Ge, Sn and Pb.
constexpr bool isHeavyTetrel(int z)
{
    return z == 14 || z == 32 || z == 50 || z == 82;
}

} // namespace zq
