// The part of the sanity check that concerns distances: non-bonded ranges, the multipole grid and the box.
#pragma once

#include <zqmin/records/molecule.hpp>

namespace zq {

/// Completes the electrostatic cut-offs and fills the range table. BadKeyword if the ranges overlap.
Status settleRanges(MmMolecule& m);

/// Under FARMPM, chooses a force field that multipoles can serve. Failed if the cut-offs do not suit a grid.
Status settleMultipoles(MmMolecule& m);

/// Failed if a periodic box or a wall has no size, or a box is too small for the cut-off.
Status settleBox(MmMolecule& m);

/// The shortest edge of a periodic box that the electrostatic cut-off allows: twice its end, or 0 without
/// one.
double shortestBoxEdge(const RangeTable& ranges);

} // namespace zq
