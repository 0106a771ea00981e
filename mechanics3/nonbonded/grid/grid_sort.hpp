// Sorting the charge groups into the cells of the grid, which then stands in for the pair lists.
#pragma once

#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// Builds the grid for this geometry and prints it from print level 4. With a boundary the box is first made
/// a cube of a whole number of cells, in the molecule too. Sets `nbPairTotal`; on the cut-off grid it also
/// fills the touch and near lists, which the caller has emptied, and forgets the old pairs of cells.
Status sortGridClasses(_MMFFprops& ff, std::span<const Vec3> xyz);

} // namespace zq
