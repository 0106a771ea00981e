// What the empirical rules know of the elements. Any atomic number may be asked for.
#pragma once

#include "mechanics3/typing/element_classes.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>

namespace zq {

/// The row of the periodic table, hydrogen's being 0.
using ::PTrow;

/// The row among the transition metals, from 1; -1 for other elements.
using ::TranRow;

/// A; 0 for an unknown element.
double mmffCovalentRadius(int z);

/// On Allred and Rochow's scale, with some values adjusted; 0 for an unknown element.
double mmffElectronegativity(int z);

constexpr bool isHeavyTetrel(int z)
{
    return isOneOf(z, element::Si, element::Ge, element::Sn, element::Pb);
}

} // namespace zq
